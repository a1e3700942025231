/*
 * Turns the text the isolated world posts into a PageCall, an InternalRequest or a
 * MalformedMessage, and writes the JSON replies. Checks run in order: object, string origin, then
 * "internal" before "cmd", then "bytes" before "json".
 */
#include "webview/ipc_message.hpp"

#include "webview/page_json.hpp"

#include <cstdint>
#include <vector>

namespace velloscape::webview {

namespace {

using json = nlohmann::json;

std::string text_of(const json& value) {
  // Compact output; the replace handler turns invalid UTF-8 into U+FFFD instead of throwing.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

IpcMessage read_ipc_message(std::string_view text) {
  // Nothing here may throw: it runs inside GTK's signal handler.
  json message = parse_page_json(text);
  if (!message.is_object()) return MalformedMessage{};
  const auto origin = message.find("origin");
  if (origin == message.end() || !origin->is_string()) return MalformedMessage{};

  // The "internal" key decides even when "cmd" is present too.
  if (const auto internal = message.find("internal"); internal != message.end()) {
    return InternalRequest{origin->get<std::string>(),
                           internal->is_string() ? internal->get<std::string>() : ""};
  }

  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return MalformedMessage{};
  PageCall call{origin->get<std::string>(), cmd->get<std::string>(), {}};
  const auto bytes = message.find("bytes");
  const auto arguments = message.find("json");
  // Every element must be an unsigned integer of at most 255: [1, 256], [-1] or [1.5] makes the
  // whole message malformed.
  if (bytes != message.end() && bytes->is_array()) {
    std::vector<std::uint8_t> data;
    data.reserve(bytes->size());
    for (const auto& byte : *bytes) {
      if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) return MalformedMessage{};
      data.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
    }
    call.payload = std::move(data);
  } else {
    // A missing or non-string "json" is read as {}; text that is not JSON becomes a discarded
    // value.
    call.payload = parse_page_json(arguments != message.end() && arguments->is_string()
                                       ? arguments->get<std::string>()
                                       : "{}");
  }
  return call;
}

std::string ipc_reply(const platform::CommandAnswer& answer) {
  // Success writes the value under "value", failure the text under "error".
  return answer ? text_of({{"value", *answer}}) : text_of({{"error", answer.error()}});
}

std::string malformed_call_reply() {
  return text_of({{"error", "malformed call"}});
}

}  // namespace velloscape::webview
