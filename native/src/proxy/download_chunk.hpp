#pragma once
// One range of an upstream video, fetched with retries.

#include "proxy/chunk_stream.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace velloscape::proxy {

// The range's bytes (exactly end - start + 1 of them) or the error text after
// PROXY_CHUNK_MAX_TRIES failed tries; nullopt when the download was abandoned
// (its coroutine cancelled), which prints nothing more. Downloads given the
// same lane run on the same client thread.
boost::asio::awaitable<std::optional<std::expected<std::string, std::string>>> download_chunk(
    std::uint64_t start, std::uint64_t end, std::shared_ptr<const std::string> url,
    std::optional<std::uint64_t> lane = std::nullopt);

}  // namespace velloscape::proxy
