/*
 * Routes every request of the proxy server: OPTIONS on any path gets a permissive preflight, GET
 * and HEAD on the video path go through the query parser and then the video handler, other methods
 * there get 405, and other paths 404. Each answer except the preflight passes through
 * complete_cross_origin, so the handler's own answers also allow any origin. The routes keep only
 * the upstream limits, handed unchanged to each handler call.
 */
#include "proxy/routes.hpp"

#include "platform/ascii.hpp"
#include "proxy/handler.hpp"
#include "proxy/video_proxy_query.hpp"

#include <algorithm>

namespace velloscape::proxy {

namespace http = platform::http;

namespace {

constexpr std::string_view video_proxy_path = "/_videoproxy";
constexpr std::string_view route_allow = "GET,HEAD";
constexpr std::string_view vary_list = "origin, access-control-request-method, access-control-request-headers";

http::ServerResponse empty_answer(int status) {
  http::ServerResponse response;
  response.status = status;
  response.body = std::string();
  return response;
}

// Every answer that is not a preflight: "vary" is added beside any present one,
// "access-control-allow-origin" replaces any present one.
void complete_cross_origin(http::ServerResponse& response) {
  // Removing first keeps exactly one allow-origin header even when the handler set its own.
  std::erase_if(response.headers,
                [](const http::Header& header) { return platform::ascii::equals_ignoring_case(header.name, "access-control-allow-origin"); });
  response.headers.push_back({"vary", std::string(vary_list)});
  response.headers.push_back({"access-control-allow-origin", "*"});
}

void add_allow(http::ServerResponse& response) {
  // An Allow the answer already carries is kept.
  if (!response.header("allow")) response.headers.push_back({"allow", std::string(route_allow)});
}

// OPTIONS on any path is answered here, whatever the request asks for.
http::ServerResponse preflight_answer(bool on_route) {
  http::ServerResponse response = empty_answer(200);
  response.headers = {
      {"vary", std::string(vary_list)},
      {"access-control-allow-origin", "*"},
      {"access-control-allow-methods", "*"},
      {"access-control-allow-headers", "*"},
  };
  if (on_route) add_allow(response);
  return response;
}

http::ServerResponse query_refused(const std::string& error) {
  http::ServerResponse response;
  response.status = 400;
  response.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
  response.body = "Failed to deserialize query string: " + error;
  return response;
}

class ProxyRoutes final : public http::Handler {
 public:
  explicit ProxyRoutes(UpstreamLimits limits) : limits_(limits) {}

  boost::asio::awaitable<http::ServerResponse> handle(http::ServerRequest request) override {
    // Compared as a whole string, so any other path, subpaths included, gets a 404.
    bool on_route = request.path() == video_proxy_path;
    // Checked before the route, so a preflight to an unknown path still gets 200, only without
    // Allow.
    if (request.method == "OPTIONS") co_return preflight_answer(on_route);

    http::ServerResponse response;
    if (!on_route) {
      response = empty_answer(404);
      complete_cross_origin(response);
    } else if (request.method == "GET" || request.method == "HEAD") {
      // The query is read before the token is tested: a bad query is a 400
      // whatever the token.
      auto query = read_video_proxy_query(request.target);
      if (!query) {
        response = query_refused(query.error());
      } else {
        response =
            co_await handle_video_proxy(std::move(*query), std::move(request.headers), limits_);
      }
      // Also covers the 400 and every answer of the handler, including its 401 and 502.
      complete_cross_origin(response);
    } else {
      response = empty_answer(405);
      complete_cross_origin(response);
      // A 405 names the methods the route takes.
      add_allow(response);
    }
    co_return response;
  }

 private:
  const UpstreamLimits limits_;
};

}  // namespace

std::shared_ptr<http::Handler> make_proxy_routes(UpstreamLimits limits) {
  return std::make_shared<ProxyRoutes>(limits);
}

}  // namespace velloscape::proxy
