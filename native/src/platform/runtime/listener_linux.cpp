#include "platform/runtime/listener.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace velloscape::platform::runtime {

namespace asio = boost::asio;
using asio::ip::tcp;

void open_acceptor(tcp::acceptor& acceptor, tcp protocol, boost::system::error_code& error) {
  int fd = ::socket(protocol.family(), SOCK_STREAM | SOCK_CLOEXEC, protocol.protocol());
  if (fd < 0) {
    error.assign(errno, boost::system::system_category());
    return;
  }
  // A port whose last connections this process closed first stays in TIME_WAIT
  // for a minute; without SO_REUSEADDR a restarted app could not bind its
  // page's port again, and the page's storage (kept per origin) would be out of
  // reach. On Linux the option never lets two sockets listen on one port.
  const int reuse = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  acceptor.assign(protocol, fd, error);
  if (error) ::close(fd);
}

asio::awaitable<std::tuple<boost::system::error_code, tcp::socket>> accept_connection(
    tcp::acceptor& acceptor, asio::any_io_executor executor) {
  boost::system::error_code error;
  // Asio's own accept takes no flags: accept4 gives the socket close-on-exec at
  // once, so a program started at that very moment cannot inherit it.
  if (!acceptor.non_blocking()) acceptor.non_blocking(true, error);
  const tcp protocol = acceptor.local_endpoint(error).protocol();
  if (error) co_return std::tuple{error, tcp::socket(executor)};
  for (;;) {
    int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      tcp::socket socket(executor);
      socket.assign(protocol, fd, error);
      if (error) ::close(fd);
      co_return std::tuple{error, std::move(socket)};
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      co_return std::tuple{boost::system::error_code(errno, boost::system::system_category()), tcp::socket(executor)};
    }
    auto [waited] = co_await acceptor.async_wait(tcp::acceptor::wait_read, asio::as_tuple(asio::use_awaitable));
    if (waited) co_return std::tuple{waited, tcp::socket(executor)};
  }
}

}  // namespace velloscape::platform::runtime
