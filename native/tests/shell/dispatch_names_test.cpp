#include "shell/dispatch_command.hpp"

#include <gtest/gtest.h>

namespace velloscape::shell {
namespace {

// Names that are not exactly one of the program's are left to the shell, which
// answers "Command {} not found" with the name as sent.
TEST(DispatchCommand, MatchesNamesByExactBytesOnly) {
  const char* unknown[] = {"GET_PROXY_PORT", " get_proxy_port", "get_proxy_port ", "get_proxy",
                           "get_proxy_portx", "", "plugin:window|close", "Invalidate_token"};
  for (const char* name : unknown) {
    bool answered = false;
    platform::webview::Invocation call{name, nlohmann::json::object(), nullptr,
                                       platform::webview::Responder([&](platform::CommandAnswer) { answered = true; })};
    EXPECT_FALSE(dispatch_command(std::move(call))) << name;
    EXPECT_FALSE(answered) << name;
  }
}

TEST(DispatchCommand, ImmediateCommandsAnswerBeforeReturning) {
  struct Case {
    const char* name;
    const char* payload;
    platform::CommandAnswer expected;
  } cases[] = {
      {"invalidate_token", R"({"token":""})", nullptr},
      {"invalidate_token", R"({})",
       std::unexpected(std::string("invalid args `token` for command `invalidate_token`: command "
                                   "invalidate_token missing required key token"))},
      {"open_browser_url", R"({"url":null})",
       std::unexpected(std::string("invalid args `url` for command `open_browser_url`: invalid type: "
                                   "null, expected a string"))},
      {"open_browser_url", R"({"url":5})",
       std::unexpected(std::string("invalid args `url` for command `open_browser_url`: invalid type: "
                                   "integer `5`, expected a string"))},
  };
  for (const auto& c : cases) {
    std::optional<platform::CommandAnswer> answer;
    platform::webview::Invocation call{c.name, nlohmann::json::parse(c.payload), nullptr,
                                       platform::webview::Responder([&](platform::CommandAnswer a) { answer = a; })};
    EXPECT_TRUE(dispatch_command(std::move(call)));
    ASSERT_TRUE(answer.has_value()) << c.name;
    EXPECT_EQ(*answer, c.expected) << c.name << " " << c.payload;
  }
}

}  // namespace
}  // namespace velloscape::shell
