#include "proxy/content_length_cache.hpp"

namespace velloscape::proxy {

std::optional<std::uint64_t> ContentLengthCache::find(const std::string& url) {
  std::lock_guard lock(mutex_);
  auto found = totals_.find(url);
  if (found == totals_.end()) return std::nullopt;
  return found->second;
}

void ContentLengthCache::insert(const std::string& url, std::uint64_t total) {
  std::lock_guard lock(mutex_);
  totals_.insert_or_assign(url, total);
}

ContentLengthCache& content_length_cache() {
  // Never destroyed: answers may still run on worker threads at exit.
  static auto* cache = new ContentLengthCache();
  return *cache;
}

}  // namespace velloscape::proxy
