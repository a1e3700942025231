#pragma once
#include "webview/config.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace velloscape::webview {

struct AssetAnswer {
  std::string body;
  std::string content_type;
};

// Answers a request of the page's own origin from the asset table: query and
// fragment dropped, one trailing "/" removed, percent-decoded, then the asset,
// "<path>.html", "<path>/index.html" or "index.html", each miss logged at debug
// level. `path_and_query` is the request target ("/assets/x.js?v=1").
AssetAnswer answer_asset_request(const AssetTable& assets, std::string_view path_and_query);

}  // namespace velloscape::webview
