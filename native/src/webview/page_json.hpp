#pragma once
// Reading the JSON text that the page's script engine wrote for a call.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace velloscape::webview {

// A JavaScript string may hold a lone surrogate, which JSON.stringify writes as
// a "\udXXX" escape that no UTF-8 text can carry: each becomes "\ufffd" (U+FFFD),
// as invalid text does everywhere else, so the call is read rather than refused.
std::string replace_lone_surrogate_escapes(std::string_view json);

// The document, or a discarded value when the text is no JSON.
nlohmann::json parse_page_json(std::string_view json);

}  // namespace velloscape::webview
