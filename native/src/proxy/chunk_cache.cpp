#include "proxy/chunk_cache.hpp"

#include "platform/runtime/runtime.hpp"
#include "proxy/chunk_memory.hpp"

#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <iterator>

namespace velloscape::proxy {

namespace asio = boost::asio;

namespace {

std::uint64_t last_byte(std::uint64_t start, const std::string& bytes) { return start + (bytes.size() - 1); }

// A buffer is charged for what it holds on to, not for the bytes it is used
// for: a recycled one may be larger than its piece.
std::uint64_t piece_charge(const std::string& bytes) {
  return bytes.capacity() + ChunkCache::piece_overhead;
}
std::uint64_t video_charge(const std::string& url) {
  return url.size() + ChunkCache::video_overhead;
}

}  // namespace

bool ChunkCache::put(const std::string& url, std::uint64_t start, std::string_view bytes, Clock::time_point now) {
  if (bytes.empty() || start > UINT64_MAX - (bytes.size() - 1)) return false;
  if (bytes.size() + piece_overhead > capacity_ ||
      video_charge(url) > capacity_ - bytes.size() - piece_overhead)
    return false;
  Bytes stored;
  {
    std::lock_guard lock(mutex_);
    if (!spare_.empty()) {
      stored = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (!stored) stored = std::make_shared<std::string>();
  stored->assign(bytes);  // nobody else holds a spare buffer: copied without the lock
  const std::uint64_t last = last_byte(start, *stored);
  Released released;  // declared before the lock: freed after it is released
  std::lock_guard lock(mutex_);
  drop_expired_locked(now, released);
  const bool was_empty = videos_.empty();
  auto [entry, added] = videos_.try_emplace(url);
  if (added) charged_ += video_charge(url);
  Videos::value_type& video = *entry;
  Pieces& pieces = video.second;

  // Already held whole (two answers fetched the same range): nothing to add.
  auto after = pieces.upper_bound(start);
  if (after != pieces.begin()) {
    auto before = std::prev(after);
    if (last_byte(before->first, *before->second.bytes) >= last) {
      touch(before->second, now);
      recycle(std::move(stored), released);
      return false;
    }
  }
  // Pieces the new one contains go; since none contains another, they follow
  // one another from its first byte on.
  for (auto it = pieces.lower_bound(start); it != pieces.end() && last_byte(it->first, *it->second.bytes) <= last;) {
    forget(video, it++, released);
  }
  uses_.push_front(Use{&video, start});
  held_ += bytes.size();
  charged_ += piece_charge(*stored);
  pieces.emplace(start, Piece{std::move(stored), now, uses_.begin()});
  // Only a recycled buffer far larger than its piece could make the new piece
  // go too; then the cache is left empty rather than over its capacity.
  while (charged_ > capacity_ && !uses_.empty()) forget_oldest(released);
  return was_empty;
}

std::string ChunkCache::take(const std::string& url, std::uint64_t start, std::uint64_t last, Clock::time_point now) {
  struct Slice {
    Bytes bytes;
    std::size_t offset;
    std::size_t length;
  };
  std::vector<Slice> slices;
  std::size_t length = 0;
  {
    Released released;  // declared before the lock: freed after it is released
    std::lock_guard lock(mutex_);
    drop_expired_locked(now, released);
    auto video = videos_.find(url);
    if (video == videos_.end() || start > last) return {};
    Pieces& pieces = video->second;
    std::uint64_t position = start;
    for (;;) {
      auto after = pieces.upper_bound(position);
      if (after == pieces.begin()) break;
      auto piece = std::prev(after);
      const std::uint64_t piece_last = last_byte(piece->first, *piece->second.bytes);
      if (piece_last < position) break;
      const std::uint64_t until = std::min(piece_last, last);
      const auto slice_length = static_cast<std::size_t>(until - position + 1);
      slices.push_back(Slice{piece->second.bytes, static_cast<std::size_t>(position - piece->first), slice_length});
      length += slice_length;
      touch(piece->second, now);
      if (until == last) break;
      position = until + 1;
    }
  }
  // The pieces' bytes don't change while held: copied without the lock.
  std::string bytes;
  bytes.reserve(length);
  for (const Slice& slice : slices) bytes.append(*slice.bytes, slice.offset, slice.length);
  if (!slices.empty()) {
    // Given back under the lock: a piece dropped meanwhile, whose last holder
    // this is, is recycled only after this reader is done.
    Released released;
    std::lock_guard lock(mutex_);
    for (Slice& slice : slices) recycle(std::move(slice.bytes), released);
  }
  return bytes;
}

bool ChunkCache::drop_expired(Clock::time_point now) {
  Released released;  // declared before the lock: freed after it is released
  std::lock_guard lock(mutex_);
  drop_expired_locked(now, released);
  if (!videos_.empty()) return true;
  // Idle: the spare buffers go too.
  for (Bytes& spare : spare_) released.push_back(std::move(spare));
  spare_.clear();
  return false;
}

void ChunkCache::recycle(Bytes bytes, Released& released) {
  constexpr std::size_t spare_buffers = 2;
  if (bytes.use_count() == 1 && spare_.size() < spare_buffers) {
    spare_.push_back(std::move(bytes));
  } else {
    released.push_back(std::move(bytes));
  }
}

std::uint64_t ChunkCache::held_bytes() {
  std::lock_guard lock(mutex_);
  return held_;
}

std::uint64_t ChunkCache::charged_bytes() {
  std::lock_guard lock(mutex_);
  return charged_;
}

void ChunkCache::forget(Videos::value_type& video, Pieces::iterator piece, Released& released) {
  held_ -= piece->second.bytes->size();
  charged_ -= piece_charge(*piece->second.bytes);
  recycle(std::move(piece->second.bytes), released);
  uses_.erase(piece->second.use);
  video.second.erase(piece);
}

void ChunkCache::forget_oldest(Released& released) {
  Videos::value_type& video = *uses_.back().video;
  forget(video, video.second.find(uses_.back().start), released);
  if (video.second.empty()) {
    charged_ -= video_charge(video.first);
    videos_.erase(videos_.find(video.first));
  }
}

void ChunkCache::touch(Piece& piece, Clock::time_point now) {
  piece.used = now;
  uses_.splice(uses_.begin(), uses_, piece.use);
}

void ChunkCache::drop_expired_locked(Clock::time_point now, Released& released) {
  // The least recently used piece is also the one used longest ago.
  while (!uses_.empty()) {
    const Use& oldest = uses_.back();
    if (now - oldest.video->second.find(oldest.start)->second.used < lifetime_) break;
    forget_oldest(released);
  }
}

namespace {

constexpr std::uint64_t cache_capacity = 32ull << 20;
constexpr auto cache_lifetime = std::chrono::seconds(30);

// Runs while the cache holds anything: a quarter of the lifetime apart, so a
// piece outlives its lifetime by at most that much.
void sweep_later() {
  auto timer = std::make_shared<asio::steady_timer>(platform::runtime::shared(), cache_lifetime / 4);
  timer->async_wait([timer](boost::system::error_code) {
    if (chunk_cache().drop_expired(ChunkCache::Clock::now())) {
      sweep_later();
    } else {
      return_free_memory_when_idle();
    }
  });
}

}  // namespace

ChunkCache& chunk_cache() {
  // Never destroyed: answers may still run on worker threads at exit.
  static auto* cache = new ChunkCache(cache_capacity, cache_lifetime);
  return *cache;
}

void keep_fetched_chunk(const std::string& url, std::uint64_t start, std::string_view bytes) {
  // put() tells the one caller that found the cache empty, under its lock, so
  // exactly one sweep runs while anything is held.
  if (chunk_cache().put(url, start, bytes, ChunkCache::Clock::now())) sweep_later();
}

}  // namespace velloscape::proxy
