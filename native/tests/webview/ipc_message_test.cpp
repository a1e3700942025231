// The IPC channel's messages as the page (or a hostile script that reached the
// handler) may send them: every form that is not a call is read as malformed,
// never thrown at.
#include "webview/ipc_message.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velloscape::webview {
namespace {

using json = nlohmann::json;

// A call needs a string origin and a string cmd. Its "json" string is parsed into the payload, but
// a "bytes" array, when present, becomes the payload instead. The second message carries both
// keys, and the byte vector wins.
TEST(IpcMessage, CallsCarryTheirOriginCommandAndArguments) {
  auto message = read_ipc_message(
      R"({"origin":"http://127.0.0.1:1","cmd":"get_proxy_port","json":"{\"a\":[1,2]}"})");
  auto* call = std::get_if<PageCall>(&message);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->origin, "http://127.0.0.1:1");
  EXPECT_EQ(call->command, "get_proxy_port");
  EXPECT_EQ(std::get<json>(call->payload), json::parse(R"({"a":[1,2]})"));

  message = read_ipc_message(R"({"origin":"o","cmd":"c","bytes":[0,7,255],"json":"{}"})");
  call = std::get_if<PageCall>(&message);
  ASSERT_TRUE(call);
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(call->payload),
            (std::vector<std::uint8_t>{0, 7, 255}));
}

// Arguments that are missing or no JSON leave the argument reader to answer
// for each key, as before the channel was read here.
TEST(IpcMessage, ArgumentsThatAreNotJsonAreReadAsNothing) {
  // Each case pairs a message with the payload the reader must produce. The "json" key may be
  // absent, not a string, unparseable, or a lone surrogate escape, which is read as U+FFFD. A
  // "bytes" value that is not an array is ignored, so the reader falls back to "json". A discarded
  // payload marks text that failed to parse and is checked through is_discarded rather than by
  // equality.
  struct Case {
    const char* message;
    json payload;
  } cases[] = {
      {R"({"origin":"o","cmd":"c"})", json::object()},
      {R"({"origin":"o","cmd":"c","json":5})", json::object()},
      {R"({"origin":"o","cmd":"c","json":"{"})", json(json::value_t::discarded)},
      {R"({"origin":"o","cmd":"c","json":"\"\\ud800\""})", json("\xEF\xBF\xBD")},
      {R"({"origin":"o","cmd":"c","bytes":"no array","json":"[1]"})", json::array({1})},
  };
  for (const auto& c : cases) {
    auto message = read_ipc_message(c.message);
    auto* call = std::get_if<PageCall>(&message);
    ASSERT_TRUE(call) << c.message;
    const json& payload = std::get<json>(call->payload);
    if (c.payload.is_discarded()) {
      EXPECT_TRUE(payload.is_discarded()) << c.message;
    } else {
      EXPECT_EQ(payload, c.payload) << c.message;
    }
  }
}

// A string "internal" key makes the message an InternalRequest whatever "cmd" holds. A non-string
// "internal" still yields one, with an empty name.
TEST(IpcMessage, InternalRequestsComeFromTheShellsOwnScript) {
  auto message = read_ipc_message(R"({"origin":"o","internal":"start_drag","cmd":"x"})");
  auto* internal = std::get_if<InternalRequest>(&message);
  ASSERT_TRUE(internal);
  EXPECT_EQ(internal->origin, "o");
  EXPECT_EQ(internal->name, "start_drag");
  message = read_ipc_message(R"({"origin":"o","internal":{"name":"start_drag"}})");
  internal = std::get_if<InternalRequest>(&message);
  ASSERT_TRUE(internal);
  EXPECT_EQ(internal->name, "");
}

// Each text here lacks an object, a string origin or a string cmd, has a byte that is not an
// integer in 0..255, is truncated, or nests 100000 arrays deep. Every one must come back as
// MalformedMessage without throwing.
TEST(IpcMessage, AnythingElseIsMalformed) {
  const std::string deep(100000, '[');
  const char* messages[] = {
      "",
      "not json",
      "null",
      "[]",
      R"("a string")",
      R"({"cmd":"c"})",
      R"({"origin":5,"cmd":"c"})",
      R"({"origin":"o"})",
      R"({"origin":"o","cmd":7})",
      R"({"origin":"o","cmd":"c","bytes":[256]})",
      R"({"origin":"o","cmd":"c","bytes":[-1]})",
      R"({"origin":"o","cmd":"c","bytes":[1.5]})",
      R"({"origin":"o","cmd":"c","bytes":["1"]})",
      R"({"origin":"o","internal":"start_drag")",
      deep.c_str(),
  };
  for (const char* text : messages) {
    // Only the first 80 characters are printed, so a failure on the deep text stays readable.
    EXPECT_TRUE(std::holds_alternative<MalformedMessage>(read_ipc_message(text)))
        << std::string(text).substr(0, 80);
  }
}

// Results are wrapped under "value" and errors under "error". The 0xFF byte in the error text
// becomes U+FFFD, so the reply still parses as JSON.
TEST(IpcMessage, RepliesAreJsonEvenForTextThatIsNoUtf8) {
  EXPECT_EQ(json::parse(ipc_reply(json{{"port", 80}})), json::parse(R"({"value":{"port":80}})"));
  EXPECT_EQ(json::parse(ipc_reply(nullptr)), json::parse(R"({"value":null})"));
  EXPECT_EQ(json::parse(ipc_reply(std::unexpected(std::string("bad \xFF byte")))),
            json::parse(R"({"error":"bad \ufffd byte"})"));
  EXPECT_EQ(json::parse(malformed_call_reply()), json::parse(R"({"error":"malformed call"})"));
}

}  // namespace
}  // namespace velloscape::webview
