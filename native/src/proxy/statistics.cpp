/*
 * Keeps the process-wide count of proxied bytes in one atomic, read and added to with relaxed
 * order, and answers get_proxy_stats with it.
 */
#include "proxy/statistics.hpp"

#include <atomic>

namespace velloscape::proxy {

namespace {
std::atomic<std::uint64_t>& counter() {
  static std::atomic<std::uint64_t> total{0};
  return total;
}
}  // namespace

std::uint64_t proxied_bytes_total() { return counter().load(std::memory_order_relaxed); }

void add_proxied_bytes(std::uint64_t bytes) { counter().fetch_add(bytes, std::memory_order_relaxed); }

platform::CommandAnswer get_proxy_stats() { return nlohmann::json(proxied_bytes_total()); }

}  // namespace velloscape::proxy
