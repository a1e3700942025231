#pragma once
// Runs a command's body and answers the page's call with its result, whatever
// happens inside: an exception that escapes the body becomes an error text, so
// no fault, present or future, leaves the page's promise pending.

#include "platform/command_answer.hpp"
#include "webview/invocation.hpp"

#include <boost/asio/awaitable.hpp>

#include <exception>
#include <string>
#include <string_view>

namespace velloscape::shell {

// "internal error in command `<name>`: <what the exception says>".
std::string escaped_exception_text(std::string_view command, std::exception_ptr error);

boost::asio::awaitable<void> answer_task(webview::Responder responder, std::string command,
                                         boost::asio::awaitable<platform::CommandAnswer> body);

}  // namespace velloscape::shell
