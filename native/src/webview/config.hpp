#pragma once
// The application context: the configuration compiled into the program.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloscape::webview {

struct WindowConfig {
  std::string label;
  std::string title;
  int width = 800;
  int height = 600;
  std::optional<std::pair<int, int>> min_size;
  bool decorations = true;
  // The user may resize the window; a window without decorations then has
  // borders of its own along its edges to do it with.
  bool resizable = true;
};

// The grant table that decides which "plugin:" commands the page may call.
struct Grant {
  bool local = true;                         // granted to pages the shell serves itself
  std::vector<std::string> window_patterns;  // window labels; "*" matches any
};
struct GrantTable {
  std::map<std::string, std::vector<Grant>, std::less<>> allowed;
  std::map<std::string, std::vector<Grant>, std::less<>> denied;
};

// Embedded assets: lookup gives the plain bytes or nothing.
struct AssetTable {
  std::function<std::optional<std::string>(std::string_view key)> lookup;
};

struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows from the top
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::optional<std::string> dev_url;  // set in development builds: load the page from there
  std::vector<WindowConfig> windows;
  std::vector<std::string> deep_link_schemes;  // the URL-scheme facility's desktop schemes
  AssetTable assets;
  Icon default_icon;
  GrantTable grants;
};

}  // namespace velloscape::webview
