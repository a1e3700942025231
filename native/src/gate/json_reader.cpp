#include "gate/json_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace velloscape::gate {

namespace {

// `position` is the 1-based index of the last byte read; size + 1 is the end.
std::string at_position(std::string_view description, std::string_view input, std::size_t position) {
  position = std::clamp<std::size_t>(position, 1, input.size() + 1);
  bool at_end = position > input.size();
  std::string_view before = input.substr(0, position - 1);
  std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  std::size_t line_start = before.rfind('\n');
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  std::size_t column = before.size() - line_start + (at_end ? 0 : 1);
  return fmt::format("{} at line {} column {}", description, line, column);
}

// The 1-based index of the first bracket that opens a level beyond the limit.
std::optional<std::size_t> too_deep_at(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > JSON_NESTING_LIMIT) return i + 1;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

std::expected<nlohmann::json, std::string> parse(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    // nlohmann's text is "[json.exception...] parse error at line L, column C: <description>".
    std::string_view what = error.what();
    std::string_view description = what;
    if (auto column = what.find(", column "); column != std::string_view::npos) {
      if (auto colon = what.find(": ", column); colon != std::string_view::npos) description = what.substr(colon + 2);
    }
    return std::unexpected(at_position(description, text, error.byte));
  }
}

}  // namespace

std::expected<nlohmann::json, std::string> read_json(std::string_view text) {
  if (auto deep = too_deep_at(text)) {
    // A fault before the excess level is the one to report.
    auto prefix = parse(text.substr(0, *deep - 1));
    if (!prefix && prefix.error().find("unexpected end of input") == std::string::npos) return prefix;
    return std::unexpected(at_position("recursion limit exceeded", text, *deep));
  }
  return parse(text);
}

}  // namespace velloscape::gate
