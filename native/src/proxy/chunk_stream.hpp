#pragma once
// CONTRACT between the chunk stream (fetching) and the handler and server
// (answering). The chunk stream's owner may add to it, but not change what is
// declared here.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace velloscape::proxy {

inline constexpr std::uint64_t PROXY_CHUNK_SIZE = 524288;
inline constexpr std::size_t PROXY_CHUNK_CONCURRENCY = 10;
inline constexpr std::uint32_t PROXY_CHUNK_MAX_TRIES = 3;
inline constexpr std::uint64_t PROXY_CHUNK_RETRY_DELAY_MS = 150;

// One inclusive byte range of an upstream video, at most PROXY_CHUNK_SIZE long.
struct ChunkRange {
  std::uint64_t start;
  std::uint64_t end;
  friend bool operator==(const ChunkRange&, const ChunkRange&) = default;
};

// The answer's ranges, produced on demand from the first and last byte: an
// upstream may claim a total near 2^64, so the list is never built whole.
class ChunkList {
 public:
  ChunkList(std::uint64_t first, std::uint64_t last) : next_(first), last_(last) {}
  std::optional<ChunkRange> next();

 private:
  std::uint64_t next_;
  std::uint64_t last_;
  bool done_ = false;
};

// A body that the server asks for blocks one at a time: a ChunkStream, or the
// throttle around one.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // The next block in order; nullopt at the end; an error text when the body
  // fails mid-way (the server then cuts the answer short).
  virtual boost::asio::awaitable<std::optional<std::expected<std::string, std::string>>> next() = 0;
};

// The body of a 206 answer: fetches the ranges from `url` with at most
// PROXY_CHUNK_CONCURRENCY in hand and hands their bytes on strictly in order.
// Destroying it abandons every download in flight.
std::unique_ptr<BodySource> make_chunk_stream(ChunkList ranges, std::string url);

// The throttle: hands the inner source's blocks on unchanged, each no sooner
// than delay_ms after it was asked for; the end passes without a pause.
std::uint64_t delay_ms(std::uint64_t limit_bps);
std::unique_ptr<BodySource> throttle_stream(std::unique_ptr<BodySource> inner, std::uint64_t delay_ms);

}  // namespace velloscape::proxy
