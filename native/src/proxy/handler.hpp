#pragma once
// The "/_videoproxy" request handler: token test, length discovery (cache or a
// one-byte probe), the byte range, and the 206 answer whose body streams the
// range from upstream.

#include "platform/http/server.hpp"
#include "proxy/upstream_limits.hpp"
#include "proxy/video_proxy_query.hpp"

#include <boost/asio/awaitable.hpp>

#include <vector>

namespace velloscape::proxy {

// Answers one GET (or HEAD) "/_videoproxy" request whose query has been read.
boost::asio::awaitable<platform::http::ServerResponse> handle_video_proxy(
    VideoProxyQuery query, std::vector<platform::http::Header> headers, UpstreamLimits limits);

}  // namespace velloscape::proxy
