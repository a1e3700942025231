/*
 * Registers the "app" commands on the shell services. Fixed-answer commands read the app's config,
 * a bundle type is read from the executable path, and two commands add and remove listeners for
 * app events. Each command answers with JSON or an error text. The lambdas capture the services
 * and the app by reference, so both must outlive the registered commands.
 */
#include "platform/webview/commands/app_commands.hpp"

#include "platform/webview/commands/command_set.hpp"
#include "platform/webview/commands/register_commands.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace velloscape::platform::webview::commands {

std::optional<std::string> bundle_type_of(std::string_view executable_path) {
  // Only an executable directly inside "/usr/bin/" counts. "/usr/bin/app" gives "deb", while
  // "/usr/bin/sub/app", "/usr/bin/" and "/opt/app" give nullopt.
  constexpr std::string_view package_folder = "/usr/bin/";
  if (!executable_path.starts_with(package_folder)) return std::nullopt;
  std::string_view name = executable_path.substr(package_folder.size());
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  return "deb";
}

void register_app_commands(ShellServices& services) {
  using json = nlohmann::json;
  // Wraps a value function as a command that ignores its arguments. The function runs on every
  // call, so the config is read as it is at that moment.
  auto constant = [&services](std::string_view name, std::function<json()> value) {
    add_command(services, "app", name,
                [value = std::move(value)](const Invocation&) -> CommandAnswer { return value(); });
  };
  App& app = services.app;
  constant("name", [&app] { return json(app.config().product_name); });
  constant("version", [&app] { return json(app.config().version); });
  constant("identifier", [&app] { return json(app.config().identifier); });
  constant("supports_multiple_windows", [] { return json(false); });
  constant("shell_version", [] { return json(shell_version); });
  constant("bundle_type", [&services] {
    // An unset executable_path function and a path outside "/usr/bin/" both end in a JSON null.
    auto executable = services.executable_path ? services.executable_path() : std::nullopt;
    auto type = executable ? bundle_type_of(*executable) : std::nullopt;
    return type ? json(*type) : json(nullptr);
  });

  add_command(services, "app", "register_listener",
              [&services](const Invocation& call) -> CommandAnswer {
                auto event = read_argument(call, "event");
                if (!event) return std::unexpected(event.error());
                auto handler = read_argument_as<std::int64_t>(call, "handler");
                if (!handler) return std::unexpected(handler.error());
                // The arguments are read first, so a missing or mistyped argument is reported
                // before an unknown event. On success the answer is the handler number itself.
                if (std::ranges::find(app_events, *event) == app_events.end()) {
                  return std::unexpected(fmt::format("unknown app event `{}`: expected one of {}",
                                                     *event, fmt::join(app_events, ", ")));
                }
                services.add_listener(*event, *handler);
                return *handler;
              });
  add_command(services, "app", "remove_listener",
              [&services](const Invocation& call) -> CommandAnswer {
                auto event = read_argument(call, "event");
                if (!event) return std::unexpected(event.error());
                auto handler = read_argument_as<std::int64_t>(call, "handler");
                if (!handler) return std::unexpected(handler.error());
                // Unlike register_listener, this command does not check the event name against
                // app_events, and it answers null on success.
                services.remove_listener(*event, *handler);
                return nullptr;
              });
}

}  // namespace velloscape::platform::webview::commands
