#pragma once
#include "platform/command_answer.hpp"

#include <cstdint>

namespace velloscape::proxy {

// Bytes of complete chunks fetched from upstream servers since start.
std::uint64_t proxied_bytes_total();
void add_proxied_bytes(std::uint64_t bytes);

// The `get_proxy_stats` command.
platform::CommandAnswer get_proxy_stats();

}  // namespace velloscape::proxy
