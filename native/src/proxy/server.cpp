#include "proxy/server.hpp"

#include "platform/fatal.hpp"
#include "platform/http/server.hpp"
#include "platform/runtime/runtime.hpp"
#include "proxy/routes.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>

namespace velloscape::proxy {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

asio::awaitable<void> run_proxy_server(platform::NativeSocket listener, UpstreamLimits limits) {
  tcp::acceptor acceptor(co_await asio::this_coro::executor);
  boost::system::error_code error;
  acceptor.assign(platform::local_protocol(listener), listener, error);
  if (error) platform::fatal("Failed to adopt the proxy listener: " + error.message());
  platform::http::ServerOptions options;
  options.log_target = "velloscape::proxy::server";
  // Bytes a slow client has not taken wait in its socket only up to this much,
  // so its answer stops asking for blocks (and fetching them upstream) instead
  // of filling megabytes of socket buffer. Clients that keep up are not held
  // back: their bytes leave at once.
  options.unsent_limit = 128 * 1024;
  co_await platform::http::serve(std::move(acceptor), make_proxy_routes(limits),
                                 std::move(options));
}

}  // namespace

void start_proxy_server(platform::NativeSocket listener, UpstreamLimits limits) {
  // The task runs detached for the rest of the process; nothing waits for it.
  asio::co_spawn(platform::runtime::shared(), run_proxy_server(listener, limits), asio::detached);
}

}  // namespace velloscape::proxy
