/*
 * Routes a page's command call by name to its handler. Each table row pairs a name with either an
 * Immediately handler, which is run and answered on the calling thread, or an AsTask handler,
 * which is spawned on the shared run time with the call moved into the task. Both paths turn an
 * escaping exception into the same error text, so each matched call is answered once. An unmatched
 * name is left to the caller, unanswered.
 */
#include "shell/dispatch_command.hpp"

#include "gate/login.hpp"
#include "gate/netbird_status.hpp"
#include "gate/session_tokens.hpp"
#include "platform/runtime/runtime.hpp"
#include "proxy/proxy_port.hpp"
#include "proxy/statistics.hpp"
#include "shell/answer_task.hpp"
#include "shell/app_state.hpp"
#include "shell/host_commands.hpp"
#include "updater/install_update.hpp"
#include "webview/app.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>
#include <variant>

namespace velloscape::shell {

namespace asio = boost::asio;
using platform::CommandAnswer;
using webview::Invocation;
using webview::read_argument;

namespace {

// Runs at once on the calling (main) thread, before dispatch_command returns:
// only for commands that never wait.
struct Immediately {
  // A plain function pointer, so the table can be constexpr.
  CommandAnswer (*run)(const Invocation& call);
};

// Runs as a task on the shared run time; the task reads the call's arguments
// and state, so nothing of the call is read on the main thread.
struct AsTask {
  // Takes a mutable call because the task owns the call moved into it.
  asio::awaitable<CommandAnswer> (*run)(Invocation& call);
};

struct Command {
  std::string_view name;
  std::variant<Immediately, AsTask> handler;
};

asio::awaitable<CommandAnswer> get_proxy_port_task(Invocation& call) {
  co_return proxy::get_proxy_port(call.app->state<proxy::ProxyPort>());
}

asio::awaitable<CommandAnswer> get_proxy_stats_task(Invocation&) { co_return proxy::get_proxy_stats(); }

asio::awaitable<CommandAnswer> get_system_stats_task(Invocation& call) {
  co_return get_system_stats(call.app->state<AppState>());
}

asio::awaitable<CommandAnswer> check_netbird_status_task(Invocation&) {
  co_return co_await gate::check_netbird_status();
}

asio::awaitable<CommandAnswer> login_via_netbird_task(Invocation& call) {
  auto auth_server_url = read_argument(call, "authServerUrl");
  // A missing or unreadable argument becomes the error answer before any login work starts.
  if (!auth_server_url) co_return std::unexpected(auth_server_url.error());
  co_return co_await gate::login_via_netbird(std::move(*auth_server_url));
}

CommandAnswer invalidate_token_now(const Invocation& call) {
  auto token = read_argument(call, "token");
  if (!token) return std::unexpected(token.error());
  // Success answers with JSON null.
  gate::invalidate_token(*token);
  return nullptr;
}

CommandAnswer open_browser_url_now(const Invocation& call) {
  auto url = read_argument(call, "url");
  if (!url) return std::unexpected(url.error());
  if (auto opened = open_browser_url(*url); !opened) return std::unexpected(opened.error());
  return nullptr;
}

asio::awaitable<CommandAnswer> download_and_install_update_task(Invocation& call) {
  // The emit lambda holds the App pointer rather than the call, so progress events go out through
  // the app while the download runs.
  webview::App* app = call.app;
  auto url = read_argument(call, "url");
  if (!url) co_return std::unexpected(url.error());
  auto filename = read_argument(call, "filename");
  if (!filename) co_return std::unexpected(filename.error());
  auto emit = [app](std::string_view event, const nlohmann::json& payload) { app->emit(event, payload); };
  updater::UpdateFailure failure =
      co_await updater::download_and_install_update(emit, std::move(*url), std::move(*filename));
  // The updater only ever hands back a failure, so whenever this task ends it answers with that
  // text as an error.
  co_return std::unexpected(std::move(failure.text));
}

// The program's commands, in the order their names are compared. Adding a
// command is adding a row.
constexpr Command commands[] = {
    {"get_proxy_port", AsTask{get_proxy_port_task}},
    {"get_proxy_stats", AsTask{get_proxy_stats_task}},
    {"get_system_stats", AsTask{get_system_stats_task}},
    {"check_netbird_status", AsTask{check_netbird_status_task}},
    {"login_via_netbird", AsTask{login_via_netbird_task}},
    {"invalidate_token", Immediately{invalidate_token_now}},
    {"open_browser_url", Immediately{open_browser_url_now}},
    {"download_and_install_update", AsTask{download_and_install_update_task}},
};

void run(Immediately command, Invocation& call) {
  CommandAnswer answer;
  try {
    // An exception here gets the same text answer_task gives a task's exception.
    answer = command.run(call);
  } catch (...) {
    answer = std::unexpected(escaped_exception_text(call.command, std::current_exception()));
  }
  call.responder.answer(std::move(answer));
}

void run(AsTask command, Invocation& call) {
  // The call is moved into the task, so the task owns the responder and the arguments. The
  // caller's invocation is moved-from afterwards.
  asio::co_spawn(
      platform::runtime::shared(),
      [command, call = std::move(call)]() mutable -> asio::awaitable<void> {
        // command.run(call) only creates the lazy awaitable. Its body runs inside answer_task, so
        // anything it throws is caught there.
        co_await answer_task(call.responder, call.command, command.run(call));
      },
      asio::detached);
}

}  // namespace

bool dispatch_command(Invocation invocation) {
  // A linear search for the exact name across the eight rows.
  auto match = std::ranges::find(commands, std::string_view(invocation.command), &Command::name);
  if (match == std::ranges::end(commands)) return false;
  // The visit picks the run overload that matches the row's alternative.
  std::visit([&](auto handler) { run(handler, invocation); }, match->handler);
  return true;
}

}  // namespace velloscape::shell
