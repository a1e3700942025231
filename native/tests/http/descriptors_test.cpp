// Nothing the HTTP layer opens reaches a program the app starts: accepted
// connections, the client's connections and its wake-up sockets are all
// close-on-exec from the moment they exist.
#include "platform/descriptors.hpp"
#include "platform/http/client.hpp"
#include "server_test_support.hpp"
#include "support/await_result.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace velloscape::test {
namespace {

namespace http = platform::http;

TEST(Descriptors, NothingTheServerAndTheClientOpenIsInherited) {
  const int port = start_test_server();
  const std::vector<int> before = platform::inheritable_descriptors();
  {
    // A new client (its own thread and wake-up sockets) keeps a connection to
    // the server open: /stall announces a body that never comes.
    http::Client client({.pooled = true});
    auto stream = await_result(client.open({.url = "http://127.0.0.1:" + std::to_string(port) + "/stall",
                                            .headers = {},
                                            .timeout = {}}));
    ASSERT_TRUE(stream.has_value()) << stream.error().text;
    ASSERT_EQ((*stream)->head().status, 200);
    std::vector<int> leaked;
    for (int fd : platform::inheritable_descriptors()) {
      if (std::ranges::find(before, fd) == before.end()) leaked.push_back(fd);
    }
    EXPECT_TRUE(leaked.empty()) << "descriptors a started program would inherit: " << testing::PrintToString(leaked);
  }
}

}  // namespace
}  // namespace velloscape::test
