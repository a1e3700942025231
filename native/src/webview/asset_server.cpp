/*
 * Serves the embedded assets over HTTP on a loopback port derived from the program's identifier.
 * start_asset_server binds the port, builds one Origin that every coroutine shares read-only, and
 * spawns accept_loop on the shared run time. Each accepted socket gets its own serve_connection
 * coroutine. That coroutine reads requests one at a time, hands each to answer for the host and
 * method checks and the asset lookup, and writes the response. The asset table is held by plain
 * pointer, so it has to outlive the server.
 */
#include "webview/asset_server.hpp"

#include "platform/fatal.hpp"
#include "platform/http/refusal.hpp"
#include "platform/log/log.hpp"
#include "platform/runtime/listener.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/url/request_target.hpp"
#include "webview/asset_lookup.hpp"

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <memory>

namespace velloscape::webview {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// origin goes into Access-Control-Allow-Origin, and host is what every request's Host, or its
// absolute-form authority, has to equal exactly.
struct Origin {
  const AssetTable* assets;
  std::string origin;  // "http://127.0.0.1:<port>"
  std::string host;    // "127.0.0.1:<port>"
};

// Requests come from the web view; the page sends no bodies worth keeping and no
// head near these sizes, but anything beyond them still gets its answer.
constexpr std::size_t header_limit = 64 * 1024;
constexpr std::size_t body_limit = 64 * 1024;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// A bare status reply. prepare_payload sets Content-Length to 0, so a kept-alive connection stays
// in step for the next request.
Response status_only(http::status status, unsigned version, bool keep_alive) {
  Response response;
  response.version(version);
  response.keep_alive(keep_alive);
  response.result(status);
  response.prepare_payload();
  return response;
}

Response answer(const Origin& site, const Request& request) {
  // The absolute form ("GET http://127.0.0.1:P/sw.js") names its host itself and
  // is answered for its path.
  platform::url::RequestTarget target = platform::url::split_request_target(request.target());
  std::string_view host = target.authority.empty() ? std::string_view(request[http::field::host])
                                                   : std::string_view(target.authority);
  // Another Host is another site pointed at this port (DNS rebinding): no reads.
  if (host != site.host)
    return status_only(http::status::forbidden, request.version(), request.keep_alive());
  // Host is checked before method, so a foreign host gets 403 even for POST. The comparison is
  // exact: "localhost:P", or a Host without the port, is refused.
  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    return status_only(http::status::method_not_allowed, request.version(), request.keep_alive());
  }
  AssetAnswer asset = answer_asset_request(*site.assets, target.origin_form);
  Response response;
  response.version(request.version());
  response.keep_alive(request.keep_alive());
  response.result(http::status::ok);
  response.set(http::field::content_type, asset.content_type);
  response.set(http::field::access_control_allow_origin, site.origin);
  response.body() = std::move(asset.body);
  response.prepare_payload();
  // prepare_payload has already set Content-Length from the full body, so a HEAD reply announces
  // the real size while sending no body.
  if (request.method() == http::verb::head) response.body().clear();
  return response;
}

asio::awaitable<void> serve_connection(std::shared_ptr<const Origin> site, tcp::socket socket) {
  beast::tcp_stream stream(std::move(socket));
  // The buffer lives across requests so bytes of a pipelined next request, read along with this
  // one, are not lost. The parser is made anew each turn because one parser reads one message.
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    // A head or body over these limits ends async_read with an error, which
    // status_for_unreadable_request turns into a status below.
    parser.header_limit(header_limit);
    parser.body_limit(body_limit);
    auto [read_error, read_bytes] =
        co_await http::async_read(stream, buffer, parser, asio::as_tuple(asio::use_awaitable));
    if (read_error) {
      // A request that cannot be read whole still gets its answer.
      if (auto status = platform::http::status_for_unreadable_request(read_error)) {
        co_await platform::http::refuse_and_close(stream.socket(), *status);
      }
      co_return;
    }
    const Request& request = parser.get();
    Response response = answer(*site, request);
    const bool head = request.method() == http::verb::head;
    http::serializer<false, http::string_body> serializer(response);
    // With split set, async_write_header sends only the head for a HEAD request.
    if (head) serializer.split(true);
    auto [write_error, written] =
        head ? co_await http::async_write_header(stream, serializer,
                                                 asio::as_tuple(asio::use_awaitable))
             : co_await http::async_write(stream, serializer, asio::as_tuple(asio::use_awaitable));
    // Returning destroys the stream and closes the socket. This happens on a write error, or when
    // the request did not keep the connection alive (HTTP/1.0 without keep-alive, or Connection:
    // close).
    if (write_error || !response.keep_alive()) co_return;
  }
}

asio::awaitable<void> accept_loop(std::shared_ptr<const Origin> site, tcp::acceptor acceptor) {
  for (;;) {
    auto [error, socket] =
        co_await platform::runtime::accept_connection(acceptor, acceptor.get_executor());
    if (error == asio::error::connection_aborted || error == asio::error::connection_reset ||
        error == asio::error::connection_refused) {
      continue;  // that one client gave up; the next may be fine
    }
    if (error) {
      // Out of descriptors, for instance: retrying at once would spin and
      // flood the log, so wait a second; the connection stays in the backlog.
      platform::log::write(platform::log::Level::error, "velloscape::webview::assets",
                           fmt::format("accept error: {}", error.message()));
      asio::steady_timer pause(acceptor.get_executor(), std::chrono::seconds(1));
      co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    // Each connection runs in its own detached coroutine holding a copy of site, so one slow
    // client does not hold up accepting.
    asio::co_spawn(acceptor.get_executor(), serve_connection(site, std::move(socket)),
                   asio::detached);
  }
}

// On any failure the acceptor is closed again, so the next try_bind can reopen it for another
// port. The listen backlog is 128.
bool try_bind(tcp::acceptor& acceptor, std::uint16_t port) {
  boost::system::error_code error;
  platform::runtime::open_acceptor(acceptor, tcp::v4(),
                                   error);  // programs we start must not hold it
  if (error) return false;
  acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), port), error);
  if (!error) acceptor.listen(128, error);
  if (error) acceptor.close();
  return !error;
}

}  // namespace

// A 32-bit FNV-1a hash of the identifier, folded into 20000..39999. The same identifier always
// gives the same port, and even preferred + 9 fits in 16 bits.
std::uint16_t preferred_asset_port(std::string_view identifier) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char byte : identifier) hash = (hash ^ byte) * 16777619u;
  return static_cast<std::uint16_t>(20000 + hash % 20000);
}

std::string start_asset_server(const AssetTable& assets, std::string_view identifier) {
  tcp::acceptor acceptor(platform::runtime::shared());
  std::uint16_t preferred = preferred_asset_port(identifier);
  bool bound = false;
  // Ten ports are tried in turn, and the first that binds stops the loop.
  for (std::uint16_t port = preferred; port < preferred + 10 && !bound; ++port)
    bound = try_bind(acceptor, port);
  if (!bound) {
    // Port 0 lets the system pick any free port; failing even that ends the program.
    if (!try_bind(acceptor, 0))
      platform::fatal("failed to setup app: the page's origin cannot be bound");
    platform::log::write(
        platform::log::Level::warn, "velloscape::webview::assets",
        fmt::format("ports {} to {} are taken; the page's storage of earlier runs is not "
                    "reachable from this run",
                    preferred, preferred + 9));
  }
  // The port is read back from the socket, so in the port-0 case the origin names the port the
  // system actually picked.
  auto port = acceptor.local_endpoint().port();
  auto site = std::make_shared<Origin>(
      Origin{&assets, fmt::format("http://127.0.0.1:{}", port), fmt::format("127.0.0.1:{}", port)});
  std::string origin = site->origin;
  asio::co_spawn(platform::runtime::shared(), accept_loop(site, std::move(acceptor)),
                 asio::detached);
  return origin;
}

}  // namespace velloscape::webview
