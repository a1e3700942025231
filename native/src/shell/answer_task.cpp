/*
 * Wraps a command body so that the page's call always gets one answer. An exception escaping the
 * body is rethrown to read its message and becomes an error text that names the command.
 */
#include "shell/answer_task.hpp"

#include <fmt/format.h>

namespace velloscape::shell {

std::string escaped_exception_text(std::string_view command, std::exception_ptr error) {
  // Kept when the thrown value is not a std::exception.
  std::string what = "unknown exception";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    what = exception.what();
  } catch (...) {
  }
  return fmt::format("internal error in command `{}`: {}", command, what);
}

boost::asio::awaitable<void> answer_task(webview::Responder responder, std::string command,
                                         boost::asio::awaitable<platform::CommandAnswer> body) {
  platform::CommandAnswer answer;
  try {
    answer = co_await std::move(body);
  } catch (...) {
    answer = std::unexpected(escaped_exception_text(command, std::current_exception()));
  }
  responder.answer(std::move(answer));
}

}  // namespace velloscape::shell
