#pragma once
// The installer is run once it is downloaded, so it must arrive over a channel
// that nobody on the way can change: https, or http that never leaves this
// machine (127.0.0.0/8, [::1], "localhost").
#include "platform/url/url.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velloscape::updater {

// Whether the URL's channel may carry an installer: its scheme is https, or it
// is http and its host is a loopback address or "localhost".
bool is_safe_update_channel(const platform::url::Url& url);

// "Update downloads must use https: <url>", the command's answer for a URL
// (shown as given) whose channel may not carry an installer.
std::string unsafe_update_url_answer(std::string_view url);

// The command's answer for a URL whose channel may not carry an installer:
// "Update downloads must use https: <url>" (the URL without user information).
// Nullopt when it may (or when the text is no URL at all, which the HTTP
// client refuses in its own words).
std::optional<std::string> refuse_unsafe_update_url(std::string_view url);

}  // namespace velloscape::updater
