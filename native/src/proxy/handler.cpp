#include "proxy/handler.hpp"

#include "gate/session_tokens.hpp"
#include "platform/diagnostic.hpp"
#include "proxy/chunk_stream.hpp"
#include "proxy/content_length_cache.hpp"
#include "proxy/range_headers.hpp"
#include "proxy/shared_http_client.hpp"
#include "proxy/throttle.hpp"

#include <fmt/format.h>

namespace velloscape::proxy {

namespace http = platform::http;

namespace {

http::ServerResponse plain_answer(int status, std::string body) {
  http::ServerResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

}  // namespace

boost::asio::awaitable<http::ServerResponse> handle_video_proxy(VideoProxyQuery query,
                                                                std::vector<http::Header> headers,
                                                                UpstreamLimits limits) {
  // A request without a token, or with an empty one, is never admitted: the
  // answer allows any origin, so any local page could fetch through it.
  if (!query.token || query.token->empty() || !gate::is_session_token_valid(*query.token)) {
    co_return plain_answer(401, "Unauthorized video proxy request");
  }

  std::string range = range_text(headers);
  platform::print_diagnostic_line(
      fmt::format("[PROXY] Incoming range request: {} (Range: {})", query.url, range));

  ContentLengthCache& cache = content_length_cache();
  std::optional<std::uint64_t> total = cache.find(query.url);
  if (!total) {
    // One byte is enough to learn the total; the probe's body is never read.
    http::Request request;
    request.url = query.url;
    request.headers.push_back(http::Header{"Range", "bytes=0-0"});
    request.idle_timeout = limits.idle;
    auto probe = co_await shared_http_client().open(std::move(request));
    if (!probe) {
      platform::print_diagnostic_line("[PROXY] [ERROR] Failed content-length check: " + probe.error().text);
      co_return plain_answer(500, probe.error().text);
    }
    const int status = (*probe)->head().status;
    if (status >= 400) {
      // An error page's length is not the video's: answer with what the
      // upstream said, and keep nothing in the cache, so the page can tell the
      // user and a later request asks again.
      std::string said = fmt::format("Upstream answered {} {}", status, (*probe)->head().reason);
      probe->reset();
      platform::print_diagnostic_line(fmt::format("[PROXY] [ERROR] {} for {}", said, query.url));
      co_return plain_answer(502, std::move(said));
    }
    total = total_from_probe((*probe)->head());
    probe->reset();
    if (!total) {
      platform::print_diagnostic_line("[PROXY] [ERROR] Failed to resolve video content length for " +
                                      query.url);
      co_return plain_answer(500, "No length");
    }
    cache.insert(query.url, *total);
  }

  ByteRange bytes = resolve_range(range, *total);
  std::uint64_t length = bytes.start <= bytes.end ? bytes.end - bytes.start + 1 : 0;

  std::unique_ptr<http::BodyPull> body =
      make_chunk_stream(ChunkList(bytes.start, bytes.end), query.url, limits);
  if (query.limit_bps && *query.limit_bps != 0) {
    body = throttle_stream(std::move(body), delay_ms(*query.limit_bps));
  }

  http::ServerResponse response;
  response.status = 206;
  // Built one by one: GCC 12 mis-compiles brace lists of strings in coroutines.
  response.headers.reserve(4);
  response.headers.push_back(http::Header{"Content-Type", "video/mp4"});
  response.headers.push_back(http::Header{"Accept-Ranges", "bytes"});
  response.headers.push_back(http::Header{"Content-Length", std::to_string(length)});
  response.headers.push_back(
      http::Header{"Content-Range", fmt::format("bytes {}-{}/{}", bytes.start, bytes.end, *total)});
  response.body = std::move(body);
  co_return response;
}

}  // namespace velloscape::proxy
