#pragma once
// Content types of served assets.

#include <string>
#include <string_view>

namespace velloscape::webview {

// The content type of an answer: by the body's file signature unless the path
// ends in ".svg", else by the path's extension.
std::string asset_content_type(std::string_view path, std::string_view body);

}  // namespace velloscape::webview
