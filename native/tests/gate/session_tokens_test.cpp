#include "gate/session_tokens.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace velloscape::gate {
namespace {

// The set is process-wide: every test uses tokens of its own.

TEST(SessionTokens, ExactBytesOnly) {
  add_session_token("Exact-Token");
  for (std::string_view other : {"exact-token", " Exact-Token", "Exact-Token ", "Exact-Toke"}) {
    EXPECT_FALSE(is_session_token_valid(other)) << other;
  }
  EXPECT_FALSE(is_session_token_valid(std::string_view("Exact-Token\0", 12)));
  EXPECT_TRUE(is_session_token_valid("Exact-Token"));

  // Withdrawing a near twin leaves the token valid.
  add_session_token("twin");
  add_session_token("Twin");
  invalidate_token("Twin");
  EXPECT_TRUE(is_session_token_valid("twin"));
  EXPECT_FALSE(is_session_token_valid("Twin"));
}

TEST(SessionTokens, InsertTwiceWithdrawOnceWithdrawAgain) {
  add_session_token("twice");
  add_session_token("twice");
  invalidate_token("twice");
  EXPECT_FALSE(is_session_token_valid("twice"));
  invalidate_token("twice");            // absent: no error
  invalidate_token("never-inserted");  // never there: no error
  EXPECT_FALSE(is_session_token_valid("never-inserted"));
}

// A request without a token tests the empty text: it is never valid, whatever
// was added, and withdrawing it harms nothing.
TEST(SessionTokens, TheEmptyTokenIsNeverValid) {
  EXPECT_FALSE(is_session_token_valid(""));
  add_session_token("");
  EXPECT_FALSE(is_session_token_valid(""));
  add_session_token("beside-the-empty-one");
  invalidate_token("");
  EXPECT_FALSE(is_session_token_valid(""));
  EXPECT_TRUE(is_session_token_valid("beside-the-empty-one"));
}

TEST(SessionTokens, ManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) {
        auto token = "thread-" + std::to_string(t) + "-" + std::to_string(i);
        add_session_token(token);
        EXPECT_TRUE(is_session_token_valid(token));
        if (i % 2 == 0) invalidate_token(token);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) {
    for (int i = 0; i < 2000; ++i) {
      ASSERT_EQ(is_session_token_valid("thread-" + std::to_string(t) + "-" + std::to_string(i)), i % 2 == 1);
    }
  }
}

}  // namespace
}  // namespace velloscape::gate
