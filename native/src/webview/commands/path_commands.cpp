/*
 * Registers the "path" commands with the shell's services. Each command reads its arguments
 * through the length-bounded readers and returns a reader's error text unchanged. Otherwise it
 * hands the strings to the platform's path rules and answers with their result as JSON.
 * resolve_directory also maps a name to a known folder, resolves that folder for the app's
 * identifier and can join a path below it, refusing paths that would leave the folder.
 */
#include "webview/commands/command_set.hpp"
#include "webview/commands/known_folders.hpp"
#include "webview/commands/path_arguments.hpp"
#include "webview/commands/path_rules.hpp"
#include "webview/commands/register_commands.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

namespace velloscape::webview::commands {

namespace {

using json = nlohmann::json;

// A command on one "path" argument.
void add_path_command(ShellServices& services, std::string_view name,
                      std::function<json(const PathRules&, const std::string&)> body) {
  add_command(services, "path", name,
              [body = std::move(body)](const Invocation& call) -> CommandAnswer {
                // The argument is always named "path", so each body receives an already bounded
                // string.
                auto path = read_path(call, "path");
                if (!path) return std::unexpected(path.error());
                return body(platform_path_rules(), *path);
              });
}

// `below` joined under `folder`; refused when its ".." parts climb out of the
// folder, which the command promises to stay below.
CommandAnswer join_below(std::string_view name, const std::string& folder,
                         const std::string& below) {
  const PathRules& rules = platform_path_rules();
  // join takes a range of parts, so the two strings go in as one array.
  std::string parts[] = {folder, below};
  std::string joined = rules.join(parts);
  // The folder is normalized so that it is compared in the same form as the joined result; if the
  // ".." parts of below lead above the folder, the command refuses instead of answering.
  if (!rules.is_within(rules.normalize(folder), joined)) {
    return std::unexpected(fmt::format(
        "the path `{}` climbs out of the {} folder; it must stay below it", below, name));
  }
  return joined;
}

}  // namespace

void register_path_commands(ShellServices& services) {
  add_command(services, "path", "basename", [](const Invocation& call) -> CommandAnswer {
    auto path = read_path(call, "path");
    if (!path) return std::unexpected(path.error());
    auto ext = read_optional_path(call, "ext");
    if (!ext) return std::unexpected(ext.error());
    std::optional<std::string_view> suffix;
    // An absent ext gives no suffix, while an empty string is passed as an empty suffix.
    if (*ext) suffix = **ext;
    return platform_path_rules().basename(*path, suffix);
  });
  add_path_command(services, "dirname", [](const PathRules& rules, const std::string& path) {
    return json(rules.dirname(path));
  });
  add_path_command(services, "extname", [](const PathRules& rules, const std::string& path) {
    return json(rules.extname(path));
  });
  add_path_command(services, "is_absolute", [](const PathRules& rules, const std::string& path) {
    return json(rules.is_absolute(path));
  });
  add_path_command(services, "normalize", [](const PathRules& rules, const std::string& path) {
    return json(rules.normalize(path));
  });
  add_command(services, "path", "join", [](const Invocation& call) -> CommandAnswer {
    auto paths = read_paths(call, "paths");
    if (!paths) return std::unexpected(paths.error());
    return platform_path_rules().join(*paths);
  });
  add_command(services, "path", "resolve", [](const Invocation& call) -> CommandAnswer {
    auto paths = read_paths(call, "paths");
    if (!paths) return std::unexpected(paths.error());
    std::error_code error;
    // The error_code overload reports failure in error and does not throw.
    auto working_folder = std::filesystem::current_path(error);
    if (error)
      return std::unexpected(fmt::format("the working folder is unknown: {}", error.message()));
    // Relative parts are resolved against the process's working folder.
    return platform_path_rules().resolve(*paths, working_folder.string());
  });
  add_command(services, "path", "resolve_directory",
              [&services](const Invocation& call) -> CommandAnswer {
                // The folder name goes through read_path as well, so its length is bounded too.
                auto name = read_path(call, "directory");
                if (!name) return std::unexpected(name.error());
                auto below = read_optional_path(call, "path");
                if (!below) return std::unexpected(below.error());
                auto folder = known_folder_named(*name);
                if (!folder) return std::unexpected(unknown_folder_text(*name));
                // The app's identifier is passed in so that per-app folders can be resolved.
                auto resolved = resolve_known_folder(*folder, services.app.context().identifier);
                if (!resolved) return std::unexpected(resolved.error());
                // An absent or empty path answers with the folder itself, with no join and no
                // climb check.
                if (!*below || (*below)->empty()) return *resolved;
                return join_below(*name, *resolved, **below);
              });
}

}  // namespace velloscape::webview::commands
