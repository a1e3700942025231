#include "shell/dispatch_command.hpp"

#include "proxy/proxy_port.hpp"
#include "webview/fake_app.hpp"

#include <gtest/gtest.h>

#include <future>

namespace velloscape::shell {
namespace {

// Names that are not exactly one of the program's are left to the shell, which
// answers "Command {} not found" with the name as sent.
TEST(DispatchCommand, MatchesNamesByExactBytesOnly) {
  const char* unknown[] = {"GET_PROXY_PORT", " get_proxy_port", "get_proxy_port ", "get_proxy",
                           "get_proxy_portx", "", "plugin:window|close", "Invalidate_token"};
  for (const char* name : unknown) {
    bool answered = false;
    webview::Invocation call{name, nlohmann::json::object(), nullptr,
                             webview::Responder([&](platform::CommandAnswer) { answered = true; })};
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
    webview::Invocation call{c.name, nlohmann::json::parse(c.payload), nullptr,
                             webview::Responder([&](platform::CommandAnswer a) { answer = a; })};
    EXPECT_TRUE(dispatch_command(std::move(call)));
    ASSERT_TRUE(answer.has_value()) << c.name;
    EXPECT_EQ(*answer, c.expected) << c.name << " " << c.payload;
  }
}

// An app whose managed state holds a proxy port, as the shell's does.
class AppWithPort : public test::FakeApp {
 public:
  proxy::ProxyPort port{4321};

 protected:
  std::any managed_state(std::type_index type) override {
    if (type == typeid(proxy::ProxyPort)) return &port;
    return {};
  }
};

// Dispatches a call and waits for its answer, from whichever thread it comes.
platform::CommandAnswer answer_of(const char* name, webview::Payload payload, webview::App& app) {
  std::promise<platform::CommandAnswer> answered;
  auto answer = answered.get_future();
  webview::Invocation call{
      name, std::move(payload), &app,
      webview::Responder([&](platform::CommandAnswer a) { answered.set_value(std::move(a)); })};
  EXPECT_TRUE(dispatch_command(std::move(call))) << name;
  return answer.get();
}

// Each name reaches its own body, wherever it stands in the table: the answer
// (or the argument it asks for first) tells which body ran.
TEST(DispatchCommand, TaskCommandsReachTheirOwnBodies) {
  AppWithPort app;
  struct Case {
    const char* name;
    platform::CommandAnswer expected;
  } cases[] = {
      {"get_proxy_port", nlohmann::json(4321)},
      {"login_via_netbird",
       std::unexpected(std::string("invalid args `authServerUrl` for command `login_via_netbird`: command "
                                   "login_via_netbird missing required key authServerUrl"))},
      {"download_and_install_update",
       std::unexpected(std::string("invalid args `url` for command `download_and_install_update`: command "
                                   "download_and_install_update missing required key url"))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer_of(c.name, nlohmann::json::object(), app), c.expected) << c.name;
  }

  // get_proxy_stats reads nothing of its call: raw bytes are answered with the total.
  auto total = answer_of("get_proxy_stats", std::vector<std::uint8_t>{1, 2}, app);
  ASSERT_TRUE(total.has_value());
  EXPECT_TRUE(total->is_number_unsigned());
}

}  // namespace
}  // namespace velloscape::shell
