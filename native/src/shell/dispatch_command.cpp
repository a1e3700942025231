#include "shell/dispatch_command.hpp"

#include "gate/login.hpp"
#include "gate/netbird_status.hpp"
#include "gate/session_tokens.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/webview/app.hpp"
#include "proxy/proxy_port.hpp"
#include "proxy/statistics.hpp"
#include "shell/answer_task.hpp"
#include "shell/app_state.hpp"
#include "shell/host_commands.hpp"
#include "updater/install_update.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <algorithm>

namespace velloscape::shell {

namespace asio = boost::asio;
using platform::CommandAnswer;
using platform::webview::Invocation;
using platform::webview::read_argument;

namespace {

// The body of a task command; it reads its own arguments and state.
asio::awaitable<CommandAnswer> run_task(std::size_t index, Invocation& call) {
  switch (index) {
    case 0: co_return proxy::get_proxy_port(call.app->state<proxy::ProxyPort>());
    case 1: co_return proxy::get_proxy_stats();
    case 2: co_return get_system_stats(call.app->state<AppState>());
    case 3: co_return co_await gate::check_netbird_status();
    case 4: {
      auto auth_server_url = read_argument(call, "authServerUrl");
      if (!auth_server_url) co_return std::unexpected(auth_server_url.error());
      co_return co_await gate::login_via_netbird(std::move(*auth_server_url));
    }
    case 7: {
      platform::webview::App* app = call.app;
      auto url = read_argument(call, "url");
      if (!url) co_return std::unexpected(url.error());
      auto filename = read_argument(call, "filename");
      if (!filename) co_return std::unexpected(filename.error());
      auto emit = [app](std::string_view event, const nlohmann::json& payload) {
        app->emit(event, payload);
      };
      co_return std::unexpected(co_await updater::download_and_install_update(
          emit, std::move(*url), std::move(*filename)));
    }
  }
  co_return std::unexpected(std::string("unreachable"));
}

// The two commands that run at once on the calling (main) thread.
CommandAnswer run_immediate(std::size_t index, const Invocation& call) {
  if (index == 5) {
    auto token = read_argument(call, "token");
    if (!token) return std::unexpected(token.error());
    gate::invalidate_token(*token);
    return nullptr;
  }
  auto url = read_argument(call, "url");
  if (!url) return std::unexpected(url.error());
  if (auto opened = open_browser_url(*url); !opened) return std::unexpected(opened.error());
  return nullptr;
}

}  // namespace

bool dispatch_command(Invocation invocation) {
  auto match = std::ranges::find(command_names, std::string_view(invocation.command));
  if (match == command_names.end()) return false;
  auto index = static_cast<std::size_t>(match - command_names.begin());

  if (index == 5 || index == 6) {
    CommandAnswer answer;
    try {
      answer = run_immediate(index, invocation);
    } catch (...) {
      answer = std::unexpected(escaped_exception_text(invocation.command, std::current_exception()));
    }
    invocation.responder.answer(std::move(answer));
    return true;
  }
  // Nothing of the call is read here: a slow command never holds the event loop.
  asio::co_spawn(
      platform::runtime::shared(),
      [index, call = std::move(invocation)]() mutable -> asio::awaitable<void> {
        co_await answer_task(call.responder, call.command, run_task(index, call));
      },
      asio::detached);
  return true;
}

}  // namespace velloscape::shell
