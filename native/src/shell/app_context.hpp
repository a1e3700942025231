#pragma once
#include "webview/config.hpp"

namespace velloscape::shell {

inline constexpr const char* product_name = "Velloscape";
inline constexpr const char* product_version = "0.1.5";
inline constexpr const char* app_identifier = "com.quelbrod.velloscape";
inline constexpr const char* development_url = "http://127.0.0.1:1420/";

// The application context: identity, the window "main", the URL-scheme
// settings, the embedded assets, the default window icon and the grant table.
// Everything is compiled in; nothing is read at run time.
webview::AppContext build_app_context();

}  // namespace velloscape::shell
