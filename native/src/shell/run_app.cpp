#include "shell/run_app.hpp"

#include "gate/session_tokens.hpp"
#include "platform/descriptors.hpp"
#include "platform/fatal.hpp"
#include "platform/loopback_listener.hpp"
#include "platform/process_environment.hpp"
#include "platform/sysinfo/system_info.hpp"
#include "platform/thread_with_stack.hpp"
#include "proxy/proxy_port.hpp"
#include "proxy/server.hpp"
#include "shell/app_context.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch_command.hpp"
#include "shell/facilities.hpp"
#include "webview/builder.hpp"

#include <fmt/format.h>

namespace velloscape::shell {

namespace {

// Read by the Windows web view for its browser arguments; set on every platform
// so that start-up is one sequence everywhere (WebKitGTK does not read it).
constexpr const char* webview_arguments_variable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
constexpr const char* webview_arguments = "--disable-features=AudioServiceOutOfProcess";

// The loopback listener the video proxy serves on: 127.0.0.1, a port the system
// chooses, backlog 128, non-blocking, not inherited by programs we start.
platform::NativeSocket bind_proxy_listener() {
  auto listener = platform::listen_on_loopback(0, 128);
  if (!listener) platform::fatal(fmt::format("failed to bind the proxy listener on 127.0.0.1:0: {}", listener.error()));
  if (auto done = platform::set_non_blocking(*listener); !done) {
    platform::fatal(fmt::format("failed to make the proxy listener non-blocking: {}", done.error()));
  }
  return *listener;
}

std::uint16_t local_port(platform::NativeSocket listener) {
  auto port = platform::local_port(listener);
  if (!port) platform::fatal(fmt::format("failed to read the proxy listener's address: {}", port.error()));
  return *port;
}

// The configuration is built on a thread of its own with an 8 MiB stack.
webview::AppContext build_context_on_thread() {
  webview::AppContext context;
  auto ran = platform::run_on_thread_with_stack(8388608, "app-context", [&] { context = build_app_context(); });
  if (!ran) platform::fatal(fmt::format("unable to create thread with 8MiB stack: {}", ran.error()));
  return context;
}

}  // namespace

void run_app() {
  // Started with descriptors 0 to 2 closed, the listener and the X connection
  // would take those numbers and a report meant for standard error would end up
  // in the X stream: fill them before anything else opens a descriptor.
  platform::ensure_standard_descriptors_open();
  // A closed standard output or a peer that went away is an error to handle
  // where it happens, never a reason to end the process.
  platform::ignore_broken_pipe_signals();
  if (auto set = platform::set_environment_variable(webview_arguments_variable, webview_arguments); !set) {
    platform::fatal(fmt::format("failed to set {}={}: {}", webview_arguments_variable, webview_arguments, set.error()));
  }
  platform::NativeSocket listener = bind_proxy_listener();
  proxy::ProxyPort port{local_port(listener)};

  webview::Builder builder;
  register_facilities(builder);
  builder.manage(std::make_unique<proxy::ProxyPort>(port));
  auto state = std::make_unique<AppState>();
  state->system_info = platform::sysinfo::SystemInfo::full_snapshot();
  builder.manage(std::move(state));
  builder.command_handler(dispatch_command);
  builder.setup([listener](webview::App&) { proxy::start_proxy_server(listener); });

  webview::AppContext context = build_context_on_thread();
  builder.run(std::move(context), platform::process_arguments());
}

}  // namespace velloscape::shell
