/*
 * Registers the "app" group of shell commands: constant queries answered from the app's context or
 * from fixed values, the install kind worked out from the executable's path, and adding or
 * removing page listeners for app events. Each command goes through add_command, so its lambda
 * answers before it returns. The lambdas keep references to `services` and `app`, so both must
 * outlive the registered commands.
 */
#include "webview/commands/app_commands.hpp"

#include "webview/commands/command_set.hpp"
#include "webview/commands/register_commands.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace velloscape::webview::commands {

// A path counts as a package install only when the program sits directly in the folder.
// "/usr/bin/app" gives "deb". "/usr/bin/" (empty name), "/usr/bin/sub/app" (a slash in the rest)
// and "/opt/app" give nothing.
std::optional<std::string> bundle_type_of(std::string_view executable_path) {
  constexpr std::string_view package_folder = "/usr/bin/";
  if (!executable_path.starts_with(package_folder)) return std::nullopt;
  std::string_view name = executable_path.substr(package_folder.size());
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  return "deb";
}

void register_app_commands(ShellServices& services) {
  using json = nlohmann::json;
  // Wraps a value function as a command that ignores its arguments. The function runs on every
  // call, so name, version and identifier are read from the context when asked, not at
  // registration.
  auto constant = [&services](std::string_view name, std::function<json()> value) {
    add_command(services, "app", name,
                [value = std::move(value)](const Invocation&) -> CommandAnswer { return value(); });
  };
  App& app = services.app;
  constant("name", [&app] { return json(app.context().product_name); });
  constant("version", [&app] { return json(app.context().version); });
  constant("identifier", [&app] { return json(app.context().identifier); });
  constant("supports_multiple_windows", [] { return json(false); });
  constant("shell_version", [] { return json(shell_version); });
  constant("bundle_type", [&services] {
    // executable_path may be an empty function; then, as with a path outside the package folder,
    // the answer is null.
    auto executable = services.executable_path ? services.executable_path() : std::nullopt;
    auto type = executable ? bundle_type_of(*executable) : std::nullopt;
    return type ? json(*type) : json(nullptr);
  });

  add_command(services, "app", "register_listener",
              [&services](const Invocation& call) -> CommandAnswer {
                auto listener = read_listener(call, "handler");
                if (!listener) return std::unexpected(listener.error());
                // Only names in app_events are accepted, and they are checked before anything is
                // added. An unknown event fails with the list of known ones and leaves no listener
                // behind.
                if (std::ranges::find(app_events, listener->event) == app_events.end()) {
                  return std::unexpected(fmt::format("unknown app event `{}`: expected one of {}",
                                                     listener->event, fmt::join(app_events, ", ")));
                }
                if (auto added = services.add_listener(listener->event, listener->handler); !added)
                  return std::unexpected(added.error());
                // Answers the handler id the page gave, which the page passes back to
                // remove_listener.
                return listener->handler;
              });
  add_command(services, "app", "remove_listener",
              [&services](const Invocation& call) -> CommandAnswer {
                auto listener = read_listener(call, "handler");
                if (!listener) return std::unexpected(listener.error());
                // Unlike register_listener, the event name is not checked against app_events, and
                // the answer is null whatever remove_listener does.
                services.remove_listener(listener->event, listener->handler);
                return nullptr;
              });
}

}  // namespace velloscape::webview::commands
