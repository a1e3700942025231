#include "platform/runtime/listener.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <gtest/gtest.h>

namespace velloscape::platform::runtime {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

tcp::acceptor listening(asio::io_context& io, std::uint16_t port, boost::system::error_code& error) {
  tcp::acceptor acceptor(io);
  open_acceptor(acceptor, tcp::v4(), error);
  if (!error) acceptor.bind({asio::ip::address_v4::loopback(), port}, error);
  if (!error) acceptor.listen(16, error);
  return acceptor;
}

// A restarted app binds the port of its page's origin again (the page's storage
// belongs to that origin) while the connections the last run closed first
// still wait out TIME_WAIT; a port that another socket listens on stays taken.
TEST(Listener, APortIsBoundAgainWhileItsClosedConnectionsWaitButNeverTwice) {
  asio::io_context io;
  boost::system::error_code error;
  tcp::acceptor first = listening(io, 0, error);
  ASSERT_FALSE(error) << error.message();
  const auto port = first.local_endpoint().port();

  tcp::socket client(io);
  client.connect({asio::ip::address_v4::loopback(), port});
  tcp::socket served = first.accept();
  served.close();  // the server's side closes first and waits out TIME_WAIT
  char byte;
  asio::read(client, asio::buffer(&byte, 1), error);
  EXPECT_EQ(error, asio::error::eof);
  client.close();
  first.close();

  tcp::acceptor again = listening(io, port, error);
  EXPECT_FALSE(error) << "port " << port << ": " << error.message();
  ASSERT_TRUE(again.is_open());

  tcp::acceptor third = listening(io, port, error);
  EXPECT_EQ(error, asio::error::address_in_use);
}

}  // namespace
}  // namespace velloscape::platform::runtime
