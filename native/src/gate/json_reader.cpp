#include "gate/json_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>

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

// nlohmann's text is "[json.exception...] parse error at line L, column C: <description>".
std::string_view description_of(std::string_view what) {
  if (auto column = what.find(", column "); column != std::string_view::npos) {
    if (auto colon = what.find(": ", column); colon != std::string_view::npos) return what.substr(colon + 2);
  }
  return what;
}

// Builds the document like nlohmann's own reader, but keeps the fault and its
// position instead of throwing: a number beyond double range ("1e400") is a
// fault of the input like any other, not an exception from the depths.
class DocumentReader : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
 public:
  explicit DocumentReader(nlohmann::json& root) : json_sax_dom_parser(root, false) {}

  template <class Exception>
  bool parse_error(std::size_t position, const std::string&, const Exception& error) {
    position_ = position;
    // 406 is nlohmann's number overflow; the reader's own words for it.
    description_ = error.id == 406 ? std::string("number out of range") : std::string(description_of(error.what()));
    return false;
  }

  const std::optional<std::string>& description() const { return description_; }
  std::size_t position() const { return position_; }

 private:
  std::optional<std::string> description_;
  std::size_t position_ = 0;
};

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

std::expected<nlohmann::json, std::string> parse(std::string_view text) {
  // nlohmann skips a leading byte-order mark; it is no white space, and the
  // document is refused as other readers refuse it.
  if (text.starts_with(byte_order_mark)) {
    return std::unexpected(at_position("syntax error while parsing value - unexpected byte-order mark; expected '[', '{', or a literal", text, 1));
  }
  nlohmann::json document;
  DocumentReader reader(document);
  nlohmann::json::sax_parse(text, &reader);
  if (reader.description()) return std::unexpected(at_position(*reader.description(), text, reader.position()));
  return document;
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
