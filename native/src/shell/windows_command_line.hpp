#pragma once
// Command-line text for Windows process starts. Pure text, so that it is checked
// on every platform.
#include <expected>
#include <string>

namespace velloscape::shell {

// The URL made safe as the argument of the command interpreter's "start": each
// character the interpreter would act on (& | < > ^ ( )) is escaped with a caret,
// and every per cent sign is followed by a caret so that no %name% is expanded.
// Refused, with the error text, when the URL holds a character that no escape
// protects in every interpreter setting: a blank or tab (the argument would be
// quoted, and quotes make carets literal), a double quote, an exclamation mark
// (delayed expansion) or a control character. A NUL byte gives the process
// layer's text.
std::expected<std::string, std::string> escape_url_for_start(const std::string& url);

// The whole command line that opens the URL: "cmd" /C start <escaped URL>.
std::expected<std::string, std::string> open_url_command_line(const std::string& url);

}  // namespace velloscape::shell
