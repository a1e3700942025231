/*
 * Keeps total lengths by URL in a least-recently-used list, with a hash table whose string_view
 * keys point into the list's own strings, all guarded by one mutex. A hit in find or an update in
 * insert moves the entry to the front, and insert evicts from the back until both the entry count
 * and the charged bytes fit. Each entry is charged its URL's length plus entry_overhead.
 */
#include "proxy/content_length_cache.hpp"

namespace velloscape::proxy {

namespace {

constexpr std::size_t cache_entries = 4096;
constexpr std::uint64_t cache_bytes = 4ull << 20;

std::uint64_t charge(std::string_view url) {
  return url.size() + ContentLengthCache::entry_overhead;
}

}  // namespace

std::optional<std::uint64_t> ContentLengthCache::find(const std::string& url) {
  std::lock_guard lock(mutex_);
  auto found = index_.find(url);
  if (found == index_.end()) return std::nullopt;
  // splice relinks the node without copying it, so the table's iterator and its string_view key
  // into this node stay valid.
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->second;
}

void ContentLengthCache::insert(const std::string& url, std::uint64_t total) {
  // Checked before locking. With 4 MiB of room, a URL longer than 4 MiB minus 128 bytes is refused
  // outright rather than being inserted and evicted at once; a cache of zero entries keeps
  // nothing.
  if (charge(url) > max_bytes_ || max_entries_ == 0) return;
  std::lock_guard lock(mutex_);
  if (auto found = index_.find(url); found != index_.end()) {
    found->second->second = total;
    entries_.splice(entries_.begin(), entries_, found->second);
    return;
  }
  entries_.emplace_front(url, total);
  // The key views the string in the list node just created, so the node must exist first.
  index_.emplace(entries_.front().first, entries_.begin());
  charged_ += charge(url);
  while (entries_.size() > max_entries_ || charged_ > max_bytes_) forget_oldest();
}

std::size_t ContentLengthCache::entries() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::uint64_t ContentLengthCache::charged_bytes() {
  std::lock_guard lock(mutex_);
  return charged_;
}

void ContentLengthCache::forget_oldest() {
  const std::string& url = entries_.back().first;
  charged_ -= charge(url);
  // The table entry goes before pop_back, since its key views the string that pop_back frees.
  index_.erase(url);
  entries_.pop_back();
}

ContentLengthCache& content_length_cache() {
  // Never destroyed: answers may still run on worker threads at exit.
  static auto* cache = new ContentLengthCache(cache_entries, cache_bytes);
  return *cache;
}

}  // namespace velloscape::proxy
