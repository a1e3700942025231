#pragma once
// A test server on the real HTTP server plumbing, with answers that exercise
// its body handling, and helpers to look at what the clients received.

#include "platform/http/server.hpp"
#include "support/nginx_server.hpp"
#include "support/wait_until.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace velloscape::test {

// What the bodies of blocks went through, counted across the whole process.
struct BodyCounters {
  std::atomic<int> handled{0};  // requests that reached the handler
  std::atomic<int> created{0};
  std::atomic<int> asked{0};
  std::atomic<int> destroyed{0};
  void reset() {
    handled = 0;
    created = 0;
    asked = 0;
    destroyed = 0;
  }
};
BodyCounters& body_counters();

// Block i of a test body: `size` bytes of the letter 'a' + i % 26.
std::string test_block(int index, std::size_t size);

// Starts a server on 127.0.0.1 port 0 on the shared run time, with these paths:
//   /text                     200 "hello world" with "x-test: 1"
//   /blocks?count=N&size=S    200, N blocks of S bytes, with content-length
//   /chunked?count=N&size=S   the same without content-length
//   /fail?count=N&size=S      announces N blocks, fails after the first two
//   /short                    announces 100 bytes, ends after 50
//   /stall                    announces 100 bytes, never yields a block
// anything else: 404. Returns the port.
int start_test_server();

// The test server, started once per suite, with a private folder per test.
class ServerTestBase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { port_ = start_test_server(); }
  void SetUp() override { body_counters().reset(); }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  static std::string read_file(const std::filesystem::path& path);

  static inline int port_ = 0;
  TempFolder folder_;
};

}  // namespace velloscape::test
