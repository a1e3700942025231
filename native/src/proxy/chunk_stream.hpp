#pragma once
// The chunk stream: the body of a proxied answer, fetched from upstream range
// by range.

#include "proxy/chunk_list.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace velloscape::proxy {

inline constexpr std::size_t PROXY_CHUNK_CONCURRENCY = 10;
inline constexpr std::uint64_t PROXY_CHUNK_RETRY_DELAY_MS = 150;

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

}  // namespace velloscape::proxy
