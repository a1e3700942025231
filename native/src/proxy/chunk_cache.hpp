#pragma once
// Bytes of upstream videos fetched a short while ago. A media player drops an
// answer and asks again from where its own reading stopped, while its network
// layer had already taken (and now throws away) several MiB beyond that point;
// the new answer takes those bytes from here instead of from the upstream.

#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velloscape::proxy {

class ChunkCache {
 public:
  using Clock = std::chrono::steady_clock;

  // What the cache's own bookkeeping costs: per piece (its map and list nodes
  // and its buffer's owner), and per video beside its URL's bytes (its table
  // entry). A page that asks for many tiny ranges of many long URLs holds
  // mostly these, so they count against the capacity like the bytes do.
  static constexpr std::uint64_t piece_overhead = 256;
  static constexpr std::uint64_t video_overhead = 128;

  // Holds at most `capacity` bytes (the pieces' buffers, their URLs and the
  // overheads above), dropping the least recently used first, and nothing that
  // has not been stored or used for `lifetime`.
  ChunkCache(std::uint64_t capacity, Clock::duration lifetime) : capacity_(capacity), lifetime_(lifetime) {}

  // Keeps `bytes`, the complete bytes of `url` from `start` on (a copy).
  // Whether the cache held nothing before.
  bool put(const std::string& url, std::uint64_t start, std::string_view bytes, Clock::time_point now);

  // The held bytes of `url` from `start` on, as far as they reach without a
  // gap, but not beyond `last` (inclusive): the whole range, part of its
  // beginning, or nothing.
  std::string take(const std::string& url, std::uint64_t start, std::uint64_t last, Clock::time_point now);

  // Drops what has outlived the lifetime. Whether anything is left.
  bool drop_expired(Clock::time_point now);

  // The bytes of the videos held.
  std::uint64_t held_bytes();
  // What counts against the capacity: the buffers holding those bytes, the
  // URLs and the overheads.
  std::uint64_t charged_bytes();

 private:
  struct Piece;
  using Pieces = std::map<std::uint64_t, Piece>;  // by first byte
  using Videos = std::unordered_map<std::string, Pieces>;
  struct Use {
    Videos::value_type* video;  // elements stay in place when the table grows; iterators don't
    std::uint64_t start;
  };
  using Bytes = std::shared_ptr<std::string>;
  struct Piece {
    Bytes bytes;
    Clock::time_point used;
    std::list<Use>::iterator use;
  };
  using Released = std::vector<Bytes>;

  // A dropped piece's buffer is kept for the next piece when nobody else holds
  // it: with the cache full, every piece stored drops one, and allocating and
  // freeing a fresh 512 KiB block each time cost half the throughput of one
  // stream (and kept the heap's pages from being reused).
  void recycle(Bytes bytes, Released& released);
  void forget(Videos::value_type& video, Pieces::iterator piece, Released& released);
  void forget_oldest(Released& released);
  void touch(Piece& piece, Clock::time_point now);
  void drop_expired_locked(Clock::time_point now, Released& released);

  const std::uint64_t capacity_;
  const Clock::duration lifetime_;

  // Lock rule: mutex_ guards the members below and is held only for the map
  // and list operations. Bytes are copied in and out, and dropped pieces freed,
  // after it is released. A piece's bytes never change while it is held; a
  // reader copies them unlocked through a shared_ptr taken under the lock, and
  // gives that back under the lock, so a buffer is recycled (written anew) only
  // once nobody reads it.
  std::mutex mutex_;
  // Per video, pieces of which none contains another: ordered by first byte,
  // they are ordered by last byte too, so the piece before a position is the
  // only one that can cover it.
  Videos videos_;
  std::list<Use> uses_;  // most recently used first
  std::uint64_t held_ = 0;
  std::uint64_t charged_ = 0;
  std::vector<Bytes> spare_;  // buffers of dropped pieces, for the next ones
};

// The proxy's cache: 32 MiB, for 30 seconds. What expires is dropped by a timer
// on the run time, so an idle program does not keep it.
ChunkCache& chunk_cache();

// Keeps one fetched range of `url` in the proxy's cache.
void keep_fetched_chunk(const std::string& url, std::uint64_t start, std::string_view bytes);

}  // namespace velloscape::proxy
