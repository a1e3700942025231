/*
 * Checks how named folders are worked out from an injected environment rather than the process's
 * own. environment() builds an XdgEnvironment from a fixed variable map, optional user-dirs file
 * text and an optional account home. resolve() runs resolve_xdg_folder for a listed name with the
 * identifier com.example.app and turns a failure into an "error: " text, so one comparison covers
 * both outcomes. The tests cover base directories and their defaults, the home fallback, the
 * user-dirs file and the list of accepted names.
 */
#include "webview/commands/xdg_folders.hpp"

#include <gtest/gtest.h>

#include <map>

namespace velloscape::webview::commands {
namespace {

// The account home defaults to "/home/account" so the fallback for HOME can be seen; pass nullopt
// for an account with none.
XdgEnvironment environment(std::map<std::string, std::string> variables,
                           std::optional<std::string> user_dirs = {},
                           std::optional<std::string> account_home = "/home/account") {
  XdgEnvironment env;
  env.variable = [variables =
                      std::move(variables)](std::string_view name) -> std::optional<std::string> {
    auto found = variables.find(std::string(name));
    // A variable set to an empty string is treated as unset.
    if (found == variables.end() || found->second.empty()) return std::nullopt;
    return found->second;
  };
  env.account_home = std::move(account_home);
  env.user_dirs = std::move(user_dirs);
  return env;
}

std::string resolve(std::string_view name, const XdgEnvironment& env) {
  // The optional from known_folder_named is dereferenced without a check, so only names on the
  // list may be passed here.
  auto resolved = resolve_xdg_folder(*known_folder_named(name), env, "com.example.app");
  return resolved ? *resolved : "error: " + resolved.error();
}

TEST(XdgFolders, BaseDirectoriesFromTheVariablesOrTheirDefaults) {
  auto defaults = environment({{"HOME", "/home/u"}});
  // Trailing slashes are dropped from the answers: HOME "/home/u/" gives "/home/u" and "/d/" gives
  // "/d".
  auto set = environment({{"HOME", "/home/u/"},
                          {"XDG_CONFIG_HOME", "/c"},
                          {"XDG_DATA_HOME", "/d/"},
                          {"XDG_CACHE_HOME", "/k"},
                          {"XDG_STATE_HOME", "/s"},
                          {"TMPDIR", "/t/"},
                          {"XDG_RUNTIME_DIR", "/run/user/1000"}});
  // A relative value is invalid and ignored, as the base-directory rules say.
  auto relative = environment({{"HOME", "/home/u"},
                               {"XDG_CONFIG_HOME", "c"},
                               {"XDG_DATA_HOME", "./d"},
                               {"TMPDIR", "tmp"},
                               {"XDG_RUNTIME_DIR", "run"}});
  struct Case {
    const char* name;
    const char* by_default;
    const char* when_set;
  } cases[] = {
      {"home", "/home/u", "/home/u"},
      {"config", "/home/u/.config", "/c"},
      {"data", "/home/u/.local/share", "/d"},
      {"cache", "/home/u/.cache", "/k"},
      {"log", "/home/u/.local/state", "/s"},
      {"temp", "/tmp", "/t"},
      {"runtime", "error: the runtime folder is not set: XDG_RUNTIME_DIR is empty or not absolute",
       "/run/user/1000"},
      {"app_config", "/home/u/.config/com.example.app", "/c/com.example.app"},
      {"app_data", "/home/u/.local/share/com.example.app", "/d/com.example.app"},
      {"app_cache", "/home/u/.cache/com.example.app", "/k/com.example.app"},
      {"app_log", "/home/u/.local/share/com.example.app/logs", "/d/com.example.app/logs"},
      {"desktop", "/home/u/Desktop", "/home/u/Desktop"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve(c.name, defaults), c.by_default) << c.name;
    EXPECT_EQ(resolve(c.name, set), c.when_set) << c.name;
    // Relative values are ignored, so each answer equals the one with nothing set.
    EXPECT_EQ(resolve(c.name, relative), c.by_default) << c.name;
  }
}

TEST(XdgFolders, HomeFallsBackToTheAccountAndOtherwiseFails) {
  EXPECT_EQ(resolve("home", environment({})), "/home/account");
  // A relative HOME is ignored and the account home is used instead.
  EXPECT_EQ(resolve("config", environment({{"HOME", "relative"}})), "/home/account/.config");
  // With neither a usable HOME nor an account home, folders below home fail and the error says
  // why.
  EXPECT_EQ(resolve("cache", environment({}, std::nullopt, std::nullopt)),
            "error: the home folder is unknown: HOME is not set and the account has none");
  // HOME "/" gives "/.cache", not "//.cache".
  EXPECT_EQ(resolve("cache", environment({{"HOME", "/"}})), "/.cache");
  // Folders that need no home folder still resolve.
  EXPECT_EQ(resolve("temp", environment({}, std::nullopt, std::nullopt)), "/tmp");
}

TEST(XdgFolders, UserDirsFileNamesTheUsersFolders) {
  // A later line for the same key wins, and spaces around "=" are accepted. "$HOME" alone gives
  // the home folder, and escaped quotes are kept as quotes. A relative value, an unclosed quote or
  // a "$HOMEWORK" prefix leaves that folder unset.
  const std::string file = R"(# written by xdg-user-dirs-update
XDG_DESKTOP_DIR="$HOME/Schreibtisch"
XDG_DOWNLOAD_DIR="$HOME/Downloads/"
  XDG_DOCUMENTS_DIR = "/srv/docs"
XDG_MUSIC_DIR="$HOME"
XDG_PICTURES_DIR="relative/pics"
XDG_VIDEOS_DIR="$HOME/My \"Videos\""
XDG_TEMPLATES_DIR="$HOME/unterminated
XDG_PUBLICSHARE_DIR="$HOMEWORK/x"
XDG_DOWNLOAD_DIR="$HOME/Later Wins"
)";
  auto env = environment({{"HOME", "/home/u"}}, file);
  EXPECT_EQ(resolve("desktop", env), "/home/u/Schreibtisch");
  EXPECT_EQ(resolve("downloads", env), "/home/u/Later Wins");
  EXPECT_EQ(resolve("documents", env), "/srv/docs");
  EXPECT_EQ(resolve("music", env),
            "/home/u");  // the home folder itself: turned off, as GLib answers it
  EXPECT_EQ(resolve("videos", env), "/home/u/My \"Videos\"");
  for (const char* unset : {"pictures", "templates", "public"}) {
    EXPECT_TRUE(resolve(unset, env).starts_with("error: the user's ")) << unset;
  }
  // The error names the file, found below the config folder, and the key that was missing.
  EXPECT_EQ(resolve("pictures", env),
            "error: the user's pictures folder is not set: /home/u/.config/user-dirs.dirs has no "
            "XDG_PICTURES_DIR");
  // Without the file only the desktop has a default.
  auto without = environment({{"HOME", "/home/u"}});
  // Without the file only the desktop has a default; every other user folder fails.
  EXPECT_EQ(resolve("desktop", without), "/home/u/Desktop");
  EXPECT_TRUE(resolve("downloads", without).starts_with("error: "));
}

TEST(XdgFolders, NamesOutsideTheListAreRefusedWithTheList) {
  // Names match exactly and with case, so "Home" and "" are refused.
  EXPECT_FALSE(known_folder_named("Home"));
  EXPECT_FALSE(known_folder_named(""));
  // The refusal lists every accepted name in its fixed order.
  EXPECT_EQ(unknown_folder_text("x"),
            "unknown directory `x`: expected one of home, desktop, documents, downloads, music, "
            "pictures, public, "
            "templates, videos, config, data, cache, log, temp, runtime, app_config, app_data, "
            "app_cache, app_log");
}

}  // namespace
}  // namespace velloscape::webview::commands
