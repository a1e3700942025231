/*
 * Maps a request target of the page's origin to an embedded asset and its content type, trying the
 * fallbacks before giving up.
 */
#include "webview/asset_lookup.hpp"

#include "platform/log/log.hpp"
#include "platform/url/percent_encoding.hpp"
#include "platform/utf8.hpp"
#include "webview/content_type.hpp"

#include <fmt/format.h>

#include <cstdint>

namespace velloscape::webview {

AssetAnswer answer_asset_request(const AssetTable& assets, std::string_view path_and_query) {
  std::string_view raw = path_and_query;
  // Example: "/docs/?v=1" becomes "/docs", then "docs". It is looked up as "/docs", then
  // "/docs.html", "/docs/index.html" and "/index.html". An empty target or "/" goes straight to
  // index.html.
  raw = raw.substr(0, raw.find_first_of("?#"));
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = platform::to_valid_utf8(platform::url::percent_decode(raw));
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  std::string key = "/" + path;
  auto found = assets.lookup(key);
  if (!found) {
    const std::pair<const char*, std::string> fallbacks[] = {
        {"Asset `{}` not found; fallback to {}.html", path + ".html"},
        {"Asset `{}` not found; fallback to {}/index.html", path + "/index.html"},
        {"Asset `{}` not found; fallback to index.html", "index.html"},
    };
    for (const auto& [message, candidate] : fallbacks) {
      platform::log::write(platform::log::Level::debug, "velloscape::webview::assets",
                           fmt::format(fmt::runtime(message), path, path));
      key = "/" + candidate;
      found = assets.lookup(key);
      if (found) break;
    }
  }
  AssetAnswer answer;
  if (!found) return answer;  // not even the index page: an empty answer
  // Only HTML bodies are forced to valid UTF-8; other assets go out byte for byte.
  if (key.ends_with(".html")) {
    answer.body = platform::to_valid_utf8(*found);
  } else {
    answer.body = std::move(*found);
  }
  answer.content_type = asset_content_type(path, answer.body);
  return answer;
}

}  // namespace velloscape::webview
