#pragma once
// The installer is run once it is downloaded, so it must arrive over a channel
// that nobody on the way can change: https, or http that never leaves this
// machine (127.0.0.0/8, [::1], "localhost").
#include "platform/http/client.hpp"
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

// The same rule for each request of the download as the HTTP client is about
// to send it (the first and every redirect's), on curl's own reading of the
// URL and the address it connected to: https, or http whose host is this
// machine and whose connection is to this machine (not to a proxy elsewhere).
// "Update downloads must use https: <url>" for one that may not go.
std::optional<std::string> refuse_unsafe_update_destination(
    const platform::http::Destination& destination);

}  // namespace velloscape::updater
