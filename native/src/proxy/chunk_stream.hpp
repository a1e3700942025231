#pragma once
// The chunk stream: the body of a proxied answer, fetched from upstream range
// by range.

#include "platform/http/server.hpp"
#include "proxy/chunk_list.hpp"
#include "proxy/upstream_limits.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velloscape::proxy {

inline constexpr std::size_t PROXY_CHUNK_CONCURRENCY = 10;
inline constexpr std::uint64_t PROXY_CHUNK_RETRY_DELAY_MS = 150;

// The body of a 206 answer: fetches the ranges from `url` with at most
// PROXY_CHUNK_CONCURRENCY in hand and hands their bytes on strictly in order.
// What the chunk cache holds of a range is taken from there; complete ranges
// fetched are kept there. Destroying it lets the downloads in flight finish
// into the cache for a moment, then abandons the rest.
std::unique_ptr<platform::http::BodyPull> make_chunk_stream(ChunkList ranges, std::string url,
                                                            UpstreamLimits limits = {});

}  // namespace velloscape::proxy
