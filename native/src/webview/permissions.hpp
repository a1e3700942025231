#pragma once
// The permission check the shell runs on every call of the page, before the
// call is routed.

#include "webview/config.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velloscape::webview {

// Whether the table grants `command` to a page of that origin in the window
// labelled `window_label`: a name in the denied map never is; otherwise one of
// its allowed grants must match the origin (local grants only match local
// pages: the table carries no remote URL patterns) and the window label.
bool is_granted(const GrantTable& table, std::string_view command, bool local_origin,
                std::string_view window_label);

// "Command {name} not allowed by ACL", the name as the page sent it.
std::string refusal_text(std::string_view command);

// The whole decision for one call: nothing when it may be routed, else the
// refusal text. The table decides "plugin:" names and every call of a page the
// shell does not serve itself; the program's own names from a local page are
// left to the command handler.
std::optional<std::string> check_call(const GrantTable& table, std::string_view command,
                                      bool local_origin, std::string_view window_label);

// Window-label patterns: "*" stands for any run of characters, "?" for one;
// everything else matches itself, case included.
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace velloscape::webview
