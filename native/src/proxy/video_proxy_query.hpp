#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velloscape::proxy {

// The decoded query of one "/_videoproxy" request.
struct VideoProxyQuery {
  std::string url;                        // the upstream video's absolute URL
  std::optional<std::uint64_t> limit_bps; // delivery limit in bytes per second; 0 means none
  std::optional<std::string> token;       // the session token; absent tests as the empty text

  friend bool operator==(const VideoProxyQuery&, const VideoProxyQuery&) = default;
};

enum class VideoProxyQueryField { url, limit_bps, token, other };

// Classifies a decoded query key; only the exact spellings count.
VideoProxyQueryField video_proxy_query_field(std::string_view key);

// Reads an unsigned decimal: one optional "+", then one or more digits, at most
// 2^64 - 1, scanned from the left with the first fault deciding. The error texts
// are "cannot parse integer from empty string", "invalid digit found in string"
// and "number too large to fit in target type".
std::expected<std::uint64_t, std::string> parse_unsigned_decimal(std::string_view text);

// Reads the query of a request target (the part after its first "?"). The error
// is the text that follows "Failed to deserialize query string: " in the 400 answer.
std::expected<VideoProxyQuery, std::string> read_video_proxy_query(std::string_view target);

}  // namespace velloscape::proxy
