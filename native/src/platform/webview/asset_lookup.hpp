#pragma once
#include "platform/webview/config.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace velloscape::platform::webview {

struct AssetAnswer {
  std::string body;
  std::string content_type;
};

// Answers a request of the page's own origin from the asset table: query and
// fragment dropped, one trailing "/" removed, percent-decoded, then the asset,
// "<path>.html", "<path>/index.html" or "index.html", each miss logged at debug
// level. `path_and_query` is the request target ("/assets/x.js?v=1").
AssetAnswer answer_asset_request(const AssetTable& assets, std::string_view path_and_query);

// The content type of an answer: by the body's file signature unless the path
// ends in ".svg", else by the path's extension.
std::string asset_content_type(std::string_view path, std::string_view body);

}  // namespace velloscape::platform::webview
