/*
 * Maps a webview request target to an entry of the asset table. It trims the target to a decoded
 * path, tries that path and then up to three fallbacks in turn. It returns the body with a content
 * type, or an empty answer when every lookup misses.
 */
#include "platform/webview/asset_lookup.hpp"

#include "platform/log/log.hpp"
#include "platform/utf8.hpp"

#include <fmt/format.h>

#include <cstdint>

namespace velloscape::platform::webview {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' with two hex digits becomes one byte and any other '%' is kept. The result is then
    // made valid UTF-8, so "%FF" becomes U+FFFD.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return platform::to_valid_utf8(bytes);
}

}  // namespace

AssetAnswer answer_asset_request(const AssetTable& assets, std::string_view path_and_query) {
  std::string_view raw = path_and_query;
  raw = raw.substr(0, raw.find_first_of("?#"));
  // Only one trailing '/' goes, so "/docs/" tries "/docs", then "/docs.html", "/docs/index.html"
  // and "/index.html".
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = percent_decode(raw);
  // An empty path, as from "/" or "?x", stands for index.html.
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
      // Each message is logged before its candidate is tried, so a fallback that also misses is
      // still logged.
      log::write(log::Level::debug, "velloscape::webview::assets",
                 fmt::format(fmt::runtime(message), path, path));
      key = "/" + candidate;
      found = assets.lookup(key);
      if (found) break;
    }
  }
  AssetAnswer answer;
  if (!found) return answer;  // not even the index page: an empty answer
  // Only a body found under an ".html" key is repaired to valid UTF-8. The content type comes from
  // the decoded path, not from the fallback key.
  if (key.ends_with(".html")) {
    answer.body = platform::to_valid_utf8(*found);
  } else {
    answer.body = std::move(*found);
  }
  answer.content_type = asset_content_type(path, answer.body);
  return answer;
}

}  // namespace velloscape::platform::webview
