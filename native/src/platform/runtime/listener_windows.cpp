#include "platform/runtime/listener.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <windows.h>

namespace velloscape::platform::runtime {

namespace asio = boost::asio;
using asio::ip::tcp;

void open_acceptor(tcp::acceptor& acceptor, tcp protocol, boost::system::error_code& error) {
  acceptor.open(protocol, error);
  if (error) return;
  const SOCKET socket = acceptor.native_handle();
  ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

// Windows sockets are inherited only by starts that ask for inheritance, which
// ours never do.
asio::awaitable<std::tuple<boost::system::error_code, tcp::socket>> accept_connection(
    tcp::acceptor& acceptor, asio::any_io_executor executor) {
  co_return co_await acceptor.async_accept(executor, asio::as_tuple(asio::use_awaitable));
}

}  // namespace velloscape::platform::runtime
