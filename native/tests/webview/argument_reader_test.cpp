#include "platform/webview/invocation.hpp"

#include <gtest/gtest.h>

namespace velloscape::platform::webview {
namespace {

Invocation call(std::string command, Payload payload) {
  return Invocation{std::move(command), std::move(payload), nullptr, Responder([](CommandAnswer) {})};
}

TEST(ArgumentReader, AnswersTheStringOrTheInvalidArgsText) {
  const std::string prefix = "invalid args `url` for command `open_browser_url`: ";
  struct Case {
    const char* payload;
    std::string expected;  // the argument, or the error text
    bool ok;
  } cases[] = {
      {R"({"url":"https://a.example/"})", "https://a.example/", true},
      {R"({"url":"","extra":5})", "", true},
      {R"({"url":"a\"b\u00e9"})", "a\"b\xC3\xA9", true},
      {R"({})", prefix + "command open_browser_url missing required key url", false},
      {R"({"URL":"x"})", prefix + "command open_browser_url missing required key url", false},
      {R"([1,2])", prefix + "command open_browser_url missing required key url", false},
      {R"("url")", prefix + "command open_browser_url missing required key url", false},
      {R"(null)", prefix + "command open_browser_url missing required key url", false},
      {R"({"url":null})", prefix + "invalid type: null, expected a string", false},
      {R"({"url":5})", prefix + "invalid type: integer `5`, expected a string", false},
      {R"({"url":-7})", prefix + "invalid type: integer `-7`, expected a string", false},
      {R"({"url":18446744073709551615})", prefix + "invalid type: integer `18446744073709551615`, expected a string", false},
      {R"({"url":1.5})", prefix + "invalid type: floating point `1.5`, expected a string", false},
      {R"({"url":2e0})", prefix + "invalid type: floating point `2.0`, expected a string", false},
      {R"({"url":1e21})", prefix + "invalid type: floating point `1000000000000000000000.0`, expected a string", false},
      {R"({"url":0.1})", prefix + "invalid type: floating point `0.1`, expected a string", false},
      // Shortest digits padded with zeros, never the exact binary value.
      {R"({"url":1e23})", prefix + "invalid type: floating point `100000000000000000000000.0`, expected a string", false},
      {R"({"url":18446744073709551616})", prefix + "invalid type: floating point `18446744073709552000.0`, expected a string", false},
      {R"({"url":-4.35e25})", prefix + "invalid type: floating point `-43500000000000000000000000.0`, expected a string", false},
      {R"({"url":1.5e-7})", prefix + "invalid type: floating point `0.00000015`, expected a string", false},
      {R"({"url":-0.0})", prefix + "invalid type: floating point `-0.0`, expected a string", false},
      {R"({"url":123.456})", prefix + "invalid type: floating point `123.456`, expected a string", false},
      {R"({"url":true})", prefix + "invalid type: boolean `true`, expected a string", false},
      {R"({"url":false})", prefix + "invalid type: boolean `false`, expected a string", false},
      {R"({"url":[]})", prefix + "invalid type: sequence, expected a string", false},
      {R"({"url":{}})", prefix + "invalid type: map, expected a string", false},
  };
  for (const auto& c : cases) {
    auto result = read_argument(call("open_browser_url", nlohmann::json::parse(c.payload)), "url");
    ASSERT_EQ(result.has_value(), c.ok) << c.payload;
    EXPECT_EQ(c.ok ? *result : result.error(), c.expected) << c.payload;
  }
}

TEST(ArgumentReader, RefusesABytesPayload) {
  auto result = read_argument(call("login_via_netbird", std::vector<std::uint8_t>{1, 2}), "authServerUrl");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "invalid args `authServerUrl` for command `login_via_netbird`: command login_via_netbird "
            "expected a value for key authServerUrl but the IPC call used a bytes payload");
}

TEST(Responder, DeliversOnlyTheFirstAnswer) {
  int delivered = 0;
  Responder responder([&](CommandAnswer answer) {
    ++delivered;
    EXPECT_EQ(*answer, nlohmann::json(1));
  });
  Responder copy = responder;
  responder.answer(nlohmann::json(1));
  copy.answer(nlohmann::json(2));
  EXPECT_EQ(delivered, 1);
}

}  // namespace
}  // namespace velloscape::platform::webview
