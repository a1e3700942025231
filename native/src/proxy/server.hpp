#pragma once

#include "platform/loopback_listener.hpp"
#include "proxy/upstream_limits.hpp"

namespace velloscape::proxy {

// The set-up hook's work: adopts the bound, non-blocking loopback listener
// (whose ownership passes here) into the shared run time and starts the
// serving loop on it. Returns at once.
void start_proxy_server(platform::NativeSocket listener, UpstreamLimits limits = {});

}  // namespace velloscape::proxy
