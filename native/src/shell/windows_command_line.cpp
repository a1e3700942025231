#include "shell/windows_command_line.hpp"

#include "platform/process/command_line.hpp"

#include <string_view>

namespace velloscape::shell {

std::expected<std::string, std::string> escape_url_for_start(const std::string& url) {
  if (url.find('\0') != std::string::npos) return std::unexpected(std::string("nul byte found in provided data"));
  for (unsigned char c : url) {
    if (c == ' ' || c == '\t' || c == '"' || c == '!' || c < 0x20 || c == 0x7f)
      return std::unexpected(std::string(
          "The link cannot be opened: it holds a blank, a tab, a double quote, an exclamation mark or a "
          "control character, which the command interpreter would not pass on unchanged"));
  }
  std::string out;
  for (std::size_t i = 0; i < url.size(); ++i) {
    char c = url[i];
    if (std::string_view("&|<>^()").find(c) != std::string_view::npos) {
      out += '^';
      out += c;
    } else if (c == '%') {
      // "%^name%" names a variable that does not exist, so it stays as it is, and
      // the caret goes away afterwards. A final "%" can open no variable.
      out += '%';
      if (i + 1 < url.size()) out += '^';
    } else {
      out += c;
    }
  }
  return out;
}

std::expected<std::string, std::string> open_url_command_line(const std::string& url) {
  auto escaped = escape_url_for_start(url);
  if (!escaped) return std::unexpected(escaped.error());
  return platform::process::windows_command_line("cmd", {"/C", "start", *escaped});
}

}  // namespace velloscape::shell
