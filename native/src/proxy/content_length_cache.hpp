#pragma once
// ContentLengthCache: the total lengths of upstream videos that probes learnt,
// so that a request after a seek goes without one.

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace velloscape::proxy {

// Total lengths by upstream URL (exactly as decoded). What is learnt is kept
// while it is used; beyond `max_entries` URLs, or `max_bytes` of URLs and their
// entries, the least recently used goes, so a page that names endless distinct
// URLs cannot grow it without bound.
class ContentLengthCache {
 public:
  // What one entry costs beside its URL's bytes: the list and table nodes.
  static constexpr std::uint64_t entry_overhead = 128;

  ContentLengthCache(std::size_t max_entries, std::uint64_t max_bytes)
      : max_entries_(max_entries), max_bytes_(max_bytes) {}

  std::optional<std::uint64_t> find(const std::string& url);
  // Keeps `total` for `url`, in place of any total kept before (the upstream's
  // file changed). A URL that alone passes `max_bytes` is not kept.
  void insert(const std::string& url, std::uint64_t total);

  std::size_t entries();
  std::uint64_t charged_bytes();

 private:
  using Entries = std::list<std::pair<std::string, std::uint64_t>>;  // most recently used first
  void forget_oldest();

  const std::size_t max_entries_;
  const std::uint64_t max_bytes_;
  std::mutex mutex_;
  // Guarded by mutex_. The table's keys view the list's URLs, which stay in place.
  Entries entries_;
  std::unordered_map<std::string_view, Entries::iterator> index_;
  std::uint64_t charged_ = 0;
};

// The process-wide cache (4096 URLs, 4 MiB), created empty on first use and
// never destroyed.
ContentLengthCache& content_length_cache();

}  // namespace velloscape::proxy
