/*
 * Checks how read_argument, read_argument_as and read_optional_argument take one named key out of
 * an Invocation's payload, and the exact error text each failure gives; it also checks that a
 * Responder delivers only its first answer. Each test builds an Invocation with the local call
 * helper from a parsed JSON payload. It then compares either the value read or the error text, and
 * every error text begins with a prefix that names the argument and the command. Table rows run in
 * order, and each payload is streamed into its assertions so that a failing row names itself.
 */
#include "webview/argument_reader.hpp"

#include <gtest/gtest.h>

namespace velloscape::webview {
namespace {

// Builds an Invocation for one command and payload with a null third field and a Responder whose
// callback drops the answer, so the tests look only at what the readers return.
Invocation call(std::string command, Payload payload) {
  return Invocation{std::move(command), std::move(payload), nullptr, Responder([](CommandAnswer) {})};
}

TEST(ArgumentReader, AnswersTheStringOrTheInvalidArgsText) {
  // Every error below begins with this text: the argument key and the command name in backticks,
  // then the specific reason.
  const std::string prefix = "invalid args `url` for command `open_browser_url`: ";
  struct Case {
    const char* payload;
    std::string expected;  // the argument, or the error text
    // Chooses which side of the result is compared: the value when true, error() when false.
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
  // The rows show that only an object holding the exact key "url" is read: the match is case
  // sensitive, extra keys are ignored and an empty string is accepted. Arrays, bare strings and
  // null count as a missing key. A present value that is not a string is named by its JSON type,
  // with numbers in backticks: integers up to 18446744073709551615 appear as written, while larger
  // integers and any decimal or exponent form appear as floating point in plain decimal with at
  // least one fractional digit, so 2e0 gives 2.0 and 1.5e-7 gives 0.00000015.
  for (const auto& c : cases) {
    // parse throws on malformed JSON, so every payload in the table must be well formed; the
    // command name given here is the one the prefix expects.
    auto result = read_argument(call("open_browser_url", nlohmann::json::parse(c.payload)), "url");
    // ASSERT stops at the first row whose success flag is wrong, so the next line never
    // dereferences the value or calls error() on the wrong alternative.
    ASSERT_EQ(result.has_value(), c.ok) << c.payload;
    EXPECT_EQ(c.ok ? *result : result.error(), c.expected) << c.payload;
  }
}

// A payload that holds raw bytes instead of JSON is refused outright, with a text naming the
// command, the key and the bytes payload.
TEST(ArgumentReader, RefusesABytesPayload) {
  // Passing a byte vector makes the payload a bytes payload rather than JSON.
  auto result = read_argument(call("login_via_netbird", std::vector<std::uint8_t>{1, 2}), "authServerUrl");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "invalid args `authServerUrl` for command `login_via_netbird`: command login_via_netbird "
            "expected a value for key authServerUrl but the IPC call used a bytes payload");
}

// The typed readers of the shell's own commands give the same texts, in the
// form serde names its types: "u32", "f64", "a boolean", "a sequence".
TEST(ArgumentReader, DecodesTypedArgumentsWithTheSameTexts) {
  // The command name, with its colon and pipe, goes into the prefix verbatim.
  const std::string prefix = "invalid args `rid` for command `plugin:image|size`: ";
  // Reads rid as a 32-bit unsigned value from a fresh Invocation for each payload.
  auto read_id = [](const char* payload) {
    return read_argument_as<std::uint32_t>(
        call("plugin:image|size", nlohmann::json::parse(payload)), "rid");
  };
  struct Case {
    const char* payload;
    std::string error;  // empty: the value 7 is read
  } ids[] = {
      {R"({"rid":7})", ""},
      {R"({})", prefix + "command plugin:image|size missing required key rid"},
      {R"({"rid":"7"})", prefix + "invalid type: string \"7\", expected u32"},
      {R"({"rid":7.5})", prefix + "invalid type: floating point `7.5`, expected u32"},
      {R"({"rid":7.0})", prefix + "invalid type: floating point `7.0`, expected u32"},
      {R"({"rid":-1})", prefix + "invalid value: integer `-1`, expected u32"},
      {R"({"rid":4294967296})", prefix + "invalid value: integer `4294967296`, expected u32"},
      {R"({"rid":18446744073709551615})",
       prefix + "invalid value: integer `18446744073709551615`, expected u32"},
      {R"({"rid":null})", prefix + "invalid type: null, expected u32"},
      {R"({"rid":true})", prefix + "invalid type: boolean `true`, expected u32"},
  };
  // Strings, booleans, null and any number written with a decimal point, even 7.0, are type
  // errors; integers outside 0..4294967295 are value errors instead, since they are of the right
  // kind but out of range.
  for (const auto& c : ids) {
    auto result = read_id(c.payload);
    if (c.error.empty()) {
      // On an unexpected failure the error text is streamed into the message to show why.
      ASSERT_TRUE(result) << c.payload << ": " << result.error();
      EXPECT_EQ(*result, 7u);
    } else {
      ASSERT_FALSE(result) << c.payload;
      EXPECT_EQ(result.error(), c.error) << c.payload;
    }
  }
  // 4294967295, the top of the u32 range, is accepted, while one more (4294967296 above) is
  // refused.
  EXPECT_EQ(*read_argument_as<std::uint32_t>(
                call("c", nlohmann::json::parse(R"({"rid":4294967295})")), "rid"),
            4294967295u);

  // A byte vector is read from a JSON array of integers, and each element is checked against
  // 0..255 on its own.
  auto bytes = [](const char* payload) {
    return read_argument_as<std::vector<std::uint8_t>>(call("c", nlohmann::json::parse(payload)),
                                                       "bytes");
  };
  EXPECT_EQ(*bytes(R"({"bytes":[0,1,255]})"), (std::vector<std::uint8_t>{0, 1, 255}));
  EXPECT_EQ(*bytes(R"({"bytes":[]})"), std::vector<std::uint8_t>{});
  // An element out of range is named by its value, not its index, together with the element type
  // u8.
  EXPECT_EQ(bytes(R"({"bytes":[0,256]})").error(),
            "invalid args `bytes` for command `c`: invalid value: integer `256`, expected u8");
  EXPECT_EQ(bytes(R"({"bytes":[0,-1]})").error(),
            "invalid args `bytes` for command `c`: invalid value: integer `-1`, expected u8");
  EXPECT_EQ(bytes(R"({"bytes":[1,"2"]})").error(),
            "invalid args `bytes` for command `c`: invalid type: string \"2\", expected u8");
  // A string is not taken as encoded bytes; only an array is accepted, so the error asks for a
  // sequence.
  EXPECT_EQ(
      bytes(R"({"bytes":"AAEC"})").error(),
      "invalid args `bytes` for command `c`: invalid type: string \"AAEC\", expected a sequence");

  // An element error in a string vector uses the same text as a single string argument.
  auto strings = read_argument_as<std::vector<std::string>>(
      call("c", nlohmann::json::parse(R"({"paths":["a",1]})")), "paths");
  EXPECT_EQ(strings.error(),
            "invalid args `paths` for command `c`: invalid type: integer `1`, expected a string");
  // There is no conversion from integer to boolean, so 1 is refused.
  EXPECT_EQ(read_argument_as<bool>(call("c", nlohmann::json::parse(R"({"on":1})")), "on").error(),
            "invalid args `on` for command `c`: invalid type: integer `1`, expected a boolean");
  // An integer is accepted where f64 is expected and widened to 3.0, but a string is not.
  EXPECT_EQ(*read_argument_as<double>(call("c", nlohmann::json::parse(R"({"x":3})")), "x"), 3.0);
  EXPECT_EQ(read_argument_as<double>(call("c", nlohmann::json::parse(R"({"x":"3"})")), "x").error(),
            "invalid args `x` for command `c`: invalid type: string \"3\", expected f64");

  // PointArgument is read from an object with numeric x and y, and its type error names the struct
  // Position.
  auto point = [](const char* payload) {
    return read_argument_as<PointArgument>(call("c", nlohmann::json::parse(payload)), "position");
  };
  // The integer -2 is accepted as the double y.
  EXPECT_EQ(point(R"({"position":{"x":1.5,"y":-2}})")->y, -2.0);
  // A missing field is reported without the "invalid type" wording, naming the field in backticks.
  EXPECT_EQ(point(R"({"position":{"x":1}})").error(),
            "invalid args `position` for command `c`: missing field `y`");
  EXPECT_EQ(
      point(R"({"position":[1,2]})").error(),
      "invalid args `position` for command `c`: invalid type: sequence, expected struct Position");
}

// read_optional_argument returns an expected holding an optional; an absent key, a null value and
// a non-object payload all give success with an empty optional.
TEST(ArgumentReader, OptionalArgumentsMayBeAbsentOrNull) {
  // An array payload counts as having no key, as in the required reader's missing-key case.
  for (const char* payload : {R"({})", R"({"text":null})", R"([])"}) {
    auto text =
        read_optional_argument<std::string>(call("c", nlohmann::json::parse(payload)), "text");
    ASSERT_TRUE(text) << payload;
    EXPECT_FALSE(*text) << payload;
  }
  // An empty string is a present value, not absence; the double dereference unwraps the expected
  // and then the optional.
  EXPECT_EQ(**read_optional_argument<std::string>(
                call("c", nlohmann::json::parse(R"({"text":""})")), "text"),
            "");
  // A present value of the wrong type is still an error, with the same text the required reader
  // gives.
  EXPECT_EQ(
      read_optional_argument<std::string>(call("c", nlohmann::json::parse(R"({"text":5})")), "text")
          .error(),
      "invalid args `text` for command `c`: invalid type: integer `5`, expected a string");
  // A bytes payload is refused even for an optional key, rather than being treated as absent.
  EXPECT_EQ(read_optional_argument<bool>(call("c", std::vector<std::uint8_t>{1}), "on").error(),
            "invalid args `on` for command `c`: command c expected a value for key on but the IPC "
            "call used a bytes "
            "payload");
}

// A Responder and its copies share one delivery: the first answer through any of them reaches the
// callback, and every later answer is dropped.
TEST(Responder, DeliversOnlyTheFirstAnswer) {
  int delivered = 0;
  Responder responder([&](CommandAnswer answer) {
    ++delivered;
    // Only the value 1 from the first answer may arrive; the copy's 2 must never reach the
    // callback.
    EXPECT_EQ(*answer, nlohmann::json(1));
  });
  Responder copy = responder;
  responder.answer(nlohmann::json(1));
  copy.answer(nlohmann::json(2));
  // Counting deliveries proves the second answer was dropped, not merely sent again.
  EXPECT_EQ(delivered, 1);
}

}  // namespace
}  // namespace velloscape::webview
