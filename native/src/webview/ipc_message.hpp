#pragma once
// The messages of the IPC channel: what the isolated world's script sends the
// native handler, and the reply that settles the page's call. The window reads
// them with these functions and only routes the result.

#include "platform/command_answer.hpp"
#include "webview/invocation.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace velloscape::webview {

// A call of the page: {"origin", "cmd", and "json" (the arguments' JSON text)
// or "bytes" (an array of bytes)}. Arguments that are not JSON, or missing, are
// read as no value or {} (the argument reader then answers for each key).
struct PageCall {
  std::string origin;
  std::string command;
  Payload payload;
};

// A request of the shell's own page script ({"origin", "internal"}): a window
// move from the drag region ("start_drag", "toggle_maximize"); any other name,
// or one that is not a string, is read as "" and does nothing.
struct InternalRequest {
  std::string origin;
  std::string name;
};

// Nothing the isolated world builds: the call is answered "malformed call".
struct MalformedMessage {};

using IpcMessage = std::variant<PageCall, InternalRequest, MalformedMessage>;

// Reads the message from the JSON text the script engine wrote for it.
IpcMessage read_ipc_message(std::string_view json);

// The reply's JSON text: {"value": …} or {"error": "…"}; text that is not
// UTF-8 becomes U+FFFD, never an exception.
std::string ipc_reply(const platform::CommandAnswer& answer);
// The reply to a message the channel cannot read.
std::string malformed_call_reply();

}  // namespace velloscape::webview
