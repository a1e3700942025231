#pragma once
// How long the proxy waits for an upstream that has gone silent.

#include <chrono>

namespace velloscape::proxy {

struct UpstreamLimits {
  // A chunk download's try, or the length probe, fails when the upstream sends
  // no byte for this long. Time in which the proxy's own client is not asking
  // for bytes (so the download stands still) does not count. Without it, an
  // upstream that goes quiet after its head holds the answer for ever while the
  // player waits.
  std::chrono::milliseconds idle = std::chrono::seconds(20);
};

}  // namespace velloscape::proxy
