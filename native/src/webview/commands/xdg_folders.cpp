/*
 * Resolves the user's known folders from an XdgEnvironment: the base-directory variables, the text
 * of user-dirs.dirs, and defaults under the home folder. home_folder prefers HOME and falls back
 * to the account's home, base_folder takes an absolute variable or a default path under home, and
 * user_dir looks up XDG_NAME_DIR entries through user_dirs_entry. resolve_xdg_folder dispatches on
 * the KnownFolder, and under appends the application identifier or "logs". Errors travel as text
 * in std::expected, and values taken from variables or from the file lose their trailing slashes.
 */
#include "webview/commands/xdg_folders.hpp"

#include <fmt/format.h>

namespace velloscape::webview::commands {

namespace {

// Strips trailing slashes but keeps a lone root, e.g. "/home/a//" becomes "/home/a" and "///"
// becomes "/".
std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::expected<std::string, std::string> home_folder(const XdgEnvironment& environment) {
  // starts_with('/') rejects an empty value as well as a relative one, so either falls through to
  // the account's home.
  if (auto home = environment.variable("HOME"); home && home->starts_with('/')) {
    return without_trailing_separators(*home);
  }
  if (environment.account_home && environment.account_home->starts_with('/')) {
    return without_trailing_separators(*environment.account_home);
  }
  return std::unexpected(
      std::string("the home folder is unknown: HOME is not set and the account has none"));
}

// A base-directory variable, or its default under the home folder.
std::expected<std::string, std::string> base_folder(const XdgEnvironment& environment,
                                                    std::string_view variable,
                                                    std::string_view under_home) {
  if (auto value = environment.variable(variable); value && value->starts_with('/')) {
    return without_trailing_separators(*value);
  }
  auto home = home_folder(environment);
  // A home error passes through unchanged as this function's error.
  if (!home) return home;
  // A home of "/" gives an empty prefix, which avoids a double slash: ".config" becomes "/.config"
  // rather than "//.config".
  return fmt::format("{}/{}", *home == "/" ? "" : *home, under_home);
}

// Pairs a folder with the NAME part of its XDG_NAME_DIR key; downloads uses "DOWNLOAD", not
// "DOWNLOADS".
struct UserDir {
  KnownFolder folder;
  std::string_view key;
};
constexpr UserDir user_dirs[] = {
    {KnownFolder::desktop, "DESKTOP"},     {KnownFolder::documents, "DOCUMENTS"},
    {KnownFolder::downloads, "DOWNLOAD"},  {KnownFolder::music, "MUSIC"},
    {KnownFolder::pictures, "PICTURES"},   {KnownFolder::public_share, "PUBLICSHARE"},
    {KnownFolder::templates, "TEMPLATES"}, {KnownFolder::videos, "VIDEOS"},
};

std::expected<std::string, std::string> user_dir(const XdgEnvironment& environment,
                                                 const UserDir& dir) {
  // Home is resolved first because it expands $HOME in the file and forms the desktop default, so
  // without a home every user folder fails, even one the file names by an absolute path.
  auto home = home_folder(environment);
  if (!home) return home;
  // E.g. the key "DOWNLOAD" builds "XDG_DOWNLOAD_DIR".
  std::string key = fmt::format("XDG_{}_DIR", dir.key);
  if (environment.user_dirs) {
    if (auto path = user_dirs_entry(*environment.user_dirs, key, *home)) return *path;
  }
  // Only the desktop has a default when the file does not name it.
  if (dir.folder == KnownFolder::desktop)
    return fmt::format("{}/Desktop", *home == "/" ? "" : *home);
  // The configuration folder appears only in the error text; when it cannot be resolved, the
  // message names "~/.config" instead.
  auto config = xdg_config_home(environment);
  return std::unexpected(fmt::format("the user's {} folder is not set: {}/user-dirs.dirs has no {}",
                                     known_folder_names[static_cast<std::size_t>(dir.folder)],
                                     config ? *config : std::string("~/.config"), key));
}

// Takes the folder as an expected so that an error passes straight through, which lets calls nest
// as they do for app_log.
std::expected<std::string, std::string> under(std::expected<std::string, std::string> folder,
                                              std::string_view name) {
  if (!folder) return folder;
  return fmt::format("{}/{}", *folder == "/" ? "" : *folder, name);
}

}  // namespace

std::optional<std::string> user_dirs_entry(std::string_view text, std::string_view key,
                                           std::string_view home) {
  std::optional<std::string> result;
  // Each valid line overwrites result, so the last valid line wins, and earlier valid lines are
  // read but dropped.
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A final line without a newline is still read, because npos makes substr take the rest of the
    // text.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    // A longer key such as "XDG_DESKTOP_DIRX" also starts with the key, but the '=' test after
    // skipping blanks rejects it.
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    // std::min keeps remove_prefix in range when the rest of the line holds only blanks and find
    // returns npos.
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (!line.starts_with('=')) continue;
    line.remove_prefix(1);
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    if (!line.starts_with('"')) continue;
    line.remove_prefix(1);

    std::string path;
    // $HOME counts only as a whole word, followed by the end of the line, '/' or the closing
    // quote; "$HOMEX/a" falls to the absolute-path test and is skipped.
    if (line.starts_with("$HOME") && (line.size() == 5 || line[5] == '/' || line[5] == '"')) {
      path = home;
      line.remove_prefix(5);
    } else if (!line.starts_with('/')) {
      continue;  // only "$HOME/…" and absolute paths are valid
    }
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // A backslash takes the next character literally, so \" puts a quote into the path; a
      // backslash at the very end is kept as it is.
      if (line[i] == '\\' && i + 1 < line.size()) {
        path += line[++i];
      } else if (line[i] == '"') {
        closed = true;
        break;
      } else {
        path += line[i];
      }
    }
    // A line whose quote is never closed is ignored, and any earlier result stands.
    if (!closed) continue;
    // An empty path becomes "/", e.g. XDG_MUSIC_DIR="$HOME/Music/" with home "/home/a" gives
    // "/home/a/Music".
    result = without_trailing_separators(path.empty() ? std::string("/") : path);
  }
  return result;
}

std::expected<std::string, std::string> xdg_config_home(const XdgEnvironment& environment) {
  return base_folder(environment, "XDG_CONFIG_HOME", ".config");
}

std::expected<std::string, std::string> resolve_xdg_folder(KnownFolder folder,
                                                           const XdgEnvironment& environment,
                                                           std::string_view identifier) {
  // The user folders are matched first because they follow the user-dirs.dirs rules rather than
  // the base-variable ones.
  for (const auto& dir : user_dirs) {
    if (dir.folder == folder) return user_dir(environment, dir);
  }
  switch (folder) {
    case KnownFolder::home:
      return home_folder(environment);
    case KnownFolder::config:
      return xdg_config_home(environment);
    case KnownFolder::data:
      return base_folder(environment, "XDG_DATA_HOME", ".local/share");
    case KnownFolder::cache:
      return base_folder(environment, "XDG_CACHE_HOME", ".cache");
    // Programs keep their logs in the state folder.
    case KnownFolder::log:
      return base_folder(environment, "XDG_STATE_HOME", ".local/state");
    // temp never fails: an absolute TMPDIR is used, and otherwise the answer is "/tmp".
    case KnownFolder::temp: {
      auto value = environment.variable("TMPDIR");
      return value && value->starts_with('/') ? without_trailing_separators(*value)
                                              : std::string("/tmp");
    }
    case KnownFolder::runtime: {
      auto value = environment.variable("XDG_RUNTIME_DIR");
      if (value && value->starts_with('/')) return without_trailing_separators(*value);
      return std::unexpected(
          std::string("the runtime folder is not set: XDG_RUNTIME_DIR is empty or not absolute"));
    }
    case KnownFolder::app_config:
      return under(xdg_config_home(environment), identifier);
    case KnownFolder::app_data:
      return under(base_folder(environment, "XDG_DATA_HOME", ".local/share"), identifier);
    case KnownFolder::app_cache:
      return under(base_folder(environment, "XDG_CACHE_HOME", ".cache"), identifier);
    // Where the log facility writes the application's log file.
    case KnownFolder::app_log:
      // E.g. with HOME=/home/a, no XDG_DATA_HOME and the identifier "com.x", the answer is
      // "/home/a/.local/share/com.x/logs".
      return under(under(base_folder(environment, "XDG_DATA_HOME", ".local/share"), identifier),
                   "logs");
    default:
      break;
  }
  // Reached for any KnownFolder that neither the user-folder table nor the switch handles.
  return std::unexpected(std::string("unknown directory"));
}

}  // namespace velloscape::webview::commands
