#include "shell/windows_command_line.hpp"

#include <string_view>

namespace velloscape::shell {

std::string quote_windows_argument(const std::string& argument) {
  bool quote = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
  std::string out;
  if (quote) out += '"';
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // A quote inside the argument needs its own backslash, and each backslash
      // before it one more, or the splitter would end the argument there.
      if (c == '"') out.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    out += c;
  }
  if (quote) {
    out.append(backslashes, '\\');
    out += '"';
  }
  return out;
}

std::string windows_command_line(const std::string& program, const std::vector<std::string>& arguments) {
  std::string line = "\"" + program + "\"";
  for (const auto& argument : arguments) line += " " + quote_windows_argument(argument);
  return line;
}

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
  return windows_command_line("cmd", {"/C", "start", *escaped});
}

}  // namespace velloscape::shell
