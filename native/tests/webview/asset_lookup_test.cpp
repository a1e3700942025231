/*
 * Checks answer_asset_request, which maps a request target onto an AssetTable and falls back to
 * the index page, and asset_content_type, which picks a MIME type from a body's leading bytes or
 * from the path's extension. The table is a lookup function over one fixed in-memory map, built
 * once and shared by every call.
 */
#include "webview/asset_lookup.hpp"
#include "webview/content_type.hpp"

#include <gtest/gtest.h>

#include <map>

namespace velloscape::webview {
namespace {

const std::string index_html = "<!doctype html><title>Velloscape Web</title>";
const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jfif";

// The map is static, so the lambda needs no captures to refer to it; std::less<> lets find take a
// string_view key without building a string.
AssetTable table() {
  static const std::map<std::string, std::string, std::less<>> files = {
      {"/index.html", index_html},
      {"/assets/index-CT-495qQ.css", "body{}"},
      {"/assets/index-BAcHvzWy.js", "export{}"},
      {"/sw.js", "self.x=1"},
      {"/dont.jpg", jpeg},
      {"/favicon.svg", "<svg/>"},
      {"/a b.txt", "spaced"},
      {"/docs/index.html", "<p>docs</p>"},
      {"/guide.html", "<p>guide</p>"},
  };
  return AssetTable{[](std::string_view key) -> std::optional<std::string> {
    auto found = files.find(key);
    if (found == files.end()) return std::nullopt;
    return found->second;
  }};
}

// The rows show the fallbacks: query and fragment are dropped, and percent escapes are decoded
// before the lookup. A path without an extension also tries <path>/index.html and then
// <path>.html. Any other miss answers the index page with the type of the requested extension, so
// /assets/missing.js gives index_html as text/javascript, and it falls back to text/html when the
// extension is absent or unknown.
TEST(AssetLookup, AnswersByTheLookupAndItsFallbacks) {
  struct Case {
    const char* target;
    std::string body;
    const char* type;
  } cases[] = {
      {"/", index_html, "text/html"},
      {"", index_html, "text/html"},
      {"/index.html", index_html, "text/html"},
      {"/assets/index-CT-495qQ.css?v=3#top", "body{}", "text/css"},
      {"/assets/index-BAcHvzWy.js", "export{}", "text/javascript"},
      {"/sw.js", "self.x=1", "text/javascript"},
      {"/dont.jpg", jpeg, "image/jpeg"},
      {"/favicon.svg", "<svg/>", "image/svg+xml"},
      {"/play/route", index_html, "text/html"},          // a route of the page
      {"/assets/missing.js", index_html, "text/javascript"},
      {"/vite.svg", index_html, "image/svg+xml"},        // the index page's own icon link
      {"/missing.weird", index_html, "text/html"},
      {"/assets/", index_html, "text/html"},
      {"/a%20b.txt", "spaced", "text/plain"},            // percent-encoded key
      {"/%61ssets/index-BAcHvzWy.js", "export{}", "text/javascript"},
      {"/docs", "<p>docs</p>", "text/html"},             // <path>/index.html
      {"/guide", "<p>guide</p>", "text/html"},           // <path>.html
  };
  for (const auto& c : cases) {
    AssetAnswer answer = answer_asset_request(table(), c.target);
    EXPECT_EQ(answer.body, c.body) << c.target;
    EXPECT_EQ(answer.content_type, c.type) << c.target;
  }
}

// A recognised leading signature wins over the extension, so x.html holding GIF data is image/gif,
// except that an .svg path stays image/svg+xml; without a signature the extension decides, and no
// extension gives text/html.
TEST(AssetContentType, SignatureFirstUnlessSvg) {
  struct Case {
    const char* path;
    std::string body;
    const char* type;
  } cases[] = {
      {"x.bin", std::string("\x89PNG\r\n\x1A\n", 8), "image/png"},
      {"x.html", "GIF89a...", "image/gif"},
      {"x.svg", "GIF89a...", "image/svg+xml"},
      {"x", "plain", "text/html"},
      {"x.json", "{}", "application/json"},
      {"x.mjs", "", "text/javascript"},
      {"x.ico", "xx", "image/vnd.microsoft.icon"},
      {"x.rtf", "{\\rtf1}", "application/rtf"},
      {"font.woff2", "wOF2....", "application/font-woff2"},
      {"x.mp4", std::string("\0\0\0\x18" "ftypisom", 12), "video/mp4"},
      {"x.styl", "a{}", "text/css"},
      {"x.jsonld", "{}", "application/ld+json"},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_content_type(c.path, c.body), c.type) << c.path;
}

}  // namespace
}  // namespace velloscape::webview
