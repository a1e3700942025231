#pragma once
// ContentLengthCache: the total lengths of upstream videos that probes learnt,
// so that a request after a seek goes without one.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace velloscape::proxy {

// Total lengths by upstream URL (exactly as decoded). Entries are never removed.
class ContentLengthCache {
 public:
  std::optional<std::uint64_t> find(const std::string& url);
  void insert(const std::string& url, std::uint64_t total);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::uint64_t> totals_;  // guarded by mutex_
};

// The process-wide cache, created empty on first use and never destroyed.
ContentLengthCache& content_length_cache();

}  // namespace velloscape::proxy
