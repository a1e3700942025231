#pragma once
#include "platform/command_answer.hpp"

#include <cstdint>

namespace velloscape::proxy {

// The loopback listener's port, read back after binding; never 0.
struct ProxyPort {
  std::uint16_t value;
};

// The `get_proxy_port` command.
platform::CommandAnswer get_proxy_port(const ProxyPort& port);

}  // namespace velloscape::proxy
