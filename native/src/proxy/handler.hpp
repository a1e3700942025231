#pragma once
// The "/_videoproxy" request handler: token test, length discovery (cache or a
// one-byte probe), the byte range, and the 206 answer whose body streams the
// range from upstream.

#include "platform/http/client.hpp"
#include "platform/http/server.hpp"
#include "proxy/video_proxy_query.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velloscape::proxy {

// Total lengths of upstream videos by their URL (exactly as decoded), learnt by
// probes. Entries are never removed.
class ContentLengthCache {
 public:
  std::optional<std::uint64_t> find(const std::string& url);
  void insert(const std::string& url, std::uint64_t total);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::uint64_t> totals_;
};

// The process-wide cache, created empty on first use.
ContentLengthCache& init_content_length_cache();

// The first and last byte of an answer; start > end gives an empty body.
struct ByteRange {
  std::uint64_t start;
  std::uint64_t end;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The range text of a request: its first "Range" header when that is visible
// ASCII (or tabs), else "bytes=0-".
std::string range_text(const std::vector<platform::http::Header>& headers);

// The bytes a range text asks for out of `total` (at least 1). Only the shape
// "bytes=<a>-<b>" is read; anything else means the whole file, and a part that
// does not read falls back to the start or the last byte.
ByteRange resolve_range(std::string_view range_text, std::uint64_t total);

// The total length that a probe's answer announces: after the first "/" of its
// "Content-Range", or else its "Content-Length"; nullopt when neither reads or
// the total is 0.
std::optional<std::uint64_t> total_from_probe(const platform::http::ResponseHead& head);

// Answers one GET (or HEAD) "/_videoproxy" request whose query has been read.
boost::asio::awaitable<platform::http::ServerResponse> handle_video_proxy(
    VideoProxyQuery query, std::vector<platform::http::Header> headers);

}  // namespace velloscape::proxy
