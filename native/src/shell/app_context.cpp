/*
 * Builds the compiled-in application context the web view runs with. The page's files are served
 * from Brotli-compressed blobs embedded in the executable.
 */
#include "shell/app_context.hpp"

#include "platform/fatal.hpp"
#include "shell/capability.hpp"
#include "shell/embedded_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace velloscape::shell {

namespace {

// Decompressed anew on every request: the executable stays small and nothing is cached.
std::optional<std::string> lookup_asset(std::string_view key) {
  auto assets = embedded_assets();
  // The binary search relies on embedded_assets being sorted by key. An unknown key gives nullopt.
  auto found = std::ranges::lower_bound(assets, key, {}, &EmbeddedAsset::key);
  if (found == assets.end() || found->key != key) return std::nullopt;
  // The buffer is sized to the recorded plain size. A decoder failure, or output of any other
  // length, means the embedded data contradicts its size, which is fatal rather than treated as a
  // missing file.
  std::string plain(found->plain_size, '\0');
  std::size_t size = plain.size();
  if (BrotliDecoderDecompress(static_cast<std::size_t>(found->end - found->begin), found->begin, &size,
                              reinterpret_cast<std::uint8_t*>(plain.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != plain.size()) {
    platform::fatal("an embedded asset cannot be decompressed");
  }
  return plain;
}

}  // namespace

webview::AppContext build_app_context() {
  webview::AppContext context;
  context.product_name = product_name;
  context.version = product_version;
  context.identifier = app_identifier;
#ifdef VELLOSCAPE_DEV
  // Set only in development builds.
  context.dev_url = development_url;
#endif
  context.windows.push_back(webview::WindowConfig{
      .label = "main",
      .title = product_name,
      .width = 1920,
      .height = 1080,
      .min_size = std::pair{1280, 720},
      .decorations = false,
      .resizable = true,
  });
  context.deep_link_schemes = {"velloscape"};
  context.assets.lookup = lookup_asset;
  // 32 x 32 pixels x 4 bytes = 4096, the whole icon array.
  context.default_icon = {32, 32, {default_window_icon_rgba, default_window_icon_rgba + 4096}};
  context.grants = build_grant_table();
  return context;
}

}  // namespace velloscape::shell
