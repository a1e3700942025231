/*
 * Checks that answer_task turns every outcome of a command body into exactly one answer to the
 * responder. That answer is the body's own value or error, or else "internal error in command
 * `name`: " followed by a standard exception's what() text or "unknown exception". Each case's
 * body is spawned through answer_task on the shared runtime and waited on with a future. A
 * counting responder records what arrives.
 */
#include "shell/answer_task.hpp"

#include "platform/runtime/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace velloscape::shell {
namespace {

namespace asio = boost::asio;

asio::awaitable<platform::CommandAnswer> answers(platform::CommandAnswer answer) { co_return answer; }

asio::awaitable<platform::CommandAnswer> throws_out_of_range() {
  // The throw comes before the co_return, so the body never yields a value; the unreachable
  // co_return makes the function a coroutine, so the throw happens when the awaitable runs, not
  // when it is created.
  throw std::out_of_range("[json.exception.out_of_range.406] number overflow parsing '1e400'");
  co_return nullptr;
}

asio::awaitable<platform::CommandAnswer> throws_something_else() {
  // An int derives from nothing in std::exception, so this case reaches the "unknown exception"
  // text.
  throw 42;
  co_return nullptr;
}

// Every call is answered once: with the body's answer, or with an error text
// for whatever escaped the body.
TEST(AnswerTask, EveryBodyAnswersOnceWhateverEscapesIt) {
  struct Case {
    const char* name;
    std::function<asio::awaitable<platform::CommandAnswer>()> body;
    platform::CommandAnswer expected;
  } cases[] = {
      {"value", [] { return answers(nlohmann::json(5)); }, nlohmann::json(5)},
      {"error", [] { return answers(std::unexpected(std::string("Access denied"))); },
       std::unexpected(std::string("Access denied"))},
      {"exception", throws_out_of_range,
       std::unexpected(std::string("internal error in command `login_via_netbird`: "
                                   "[json.exception.out_of_range.406] number overflow parsing '1e400'"))},
      {"non-standard exception", throws_something_else,
       std::unexpected(std::string("internal error in command `login_via_netbird`: unknown exception"))},
  };
  for (const auto& c : cases) {
    int answers_seen = 0;
    std::optional<platform::CommandAnswer> answer;
    webview::Responder responder([&](platform::CommandAnswer a) {
      ++answers_seen;
      answer = std::move(a);
    });
    // get() blocks until the spawned task has finished, so any responder call has already happened
    // when the checks run; an exception escaping answer_task would be rethrown here.
    asio::co_spawn(platform::runtime::shared(), answer_task(responder, "login_via_netbird", c.body()),
                   asio::use_future)
        .get();
    // The count is checked apart from the value, so a second answer that overwrites the first
    // cannot pass unnoticed.
    EXPECT_EQ(answers_seen, 1) << c.name;
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(*answer, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace velloscape::shell
