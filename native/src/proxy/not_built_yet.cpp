// Placeholders until the proxy is built. Until then the listener stays open, so
// connections wait in its backlog.
#include "proxy/server.hpp"
#include "proxy/statistics.hpp"

#include <atomic>

namespace velloscape::proxy {

namespace {
std::atomic<std::uint64_t> total{0};
}

void start_proxy_server(int /*listener_fd*/) {}

std::uint64_t proxied_bytes_total() { return total.load(); }
void add_proxied_bytes(std::uint64_t bytes) { total.fetch_add(bytes); }
platform::CommandAnswer get_proxy_stats() { return nlohmann::json(proxied_bytes_total()); }

}  // namespace velloscape::proxy
