#include "webview/page_json.hpp"

#include <charconv>
#include <optional>

namespace velloscape::webview {

namespace {

// The code unit of a "\uXXXX" escape starting at `at`, if there is one.
std::optional<unsigned> escaped_unit(std::string_view json, std::size_t at) {
  if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  const char* digits = json.data() + at + 2;
  auto [end, error] = std::from_chars(digits, digits + 4, unit, 16);
  if (error != std::errc() || end != digits + 4) return std::nullopt;
  return unit;
}

bool is_high(unsigned unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low(unsigned unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::string replace_lone_surrogate_escapes(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  bool in_string = false;
  for (std::size_t i = 0; i < json.size();) {
    const char c = json[i];
    if (!in_string) {
      in_string = c == '"';
      out += c;
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = false;
      out += c;
      ++i;
      continue;
    }
    // A backslash that ends the text is copied as it is.
    if (c != '\\' || i + 1 >= json.size()) {
      out += c;
      ++i;
      continue;
    }
    auto unit = escaped_unit(json, i);
    if (!unit) {  // another escape: copied whole, so "\\\\u" is no code unit
      out.append(json.substr(i, 2));
      i += 2;
      continue;
    }
    if (is_high(*unit)) {
      auto next = escaped_unit(json, i + 6);
      if (next && is_low(*next)) {
        out.append(json.substr(i, 12));
        i += 12;
        continue;
      }
      out += "\\ufffd";
    } else if (is_low(*unit)) {
      out += "\\ufffd";
    } else {
      out.append(json.substr(i, 6));
    }
    i += 6;
  }
  return out;
}

nlohmann::json parse_page_json(std::string_view json) {
  // No callback and no exceptions: text that is not JSON gives a discarded value.
  return nlohmann::json::parse(replace_lone_surrogate_escapes(json), nullptr, false);
}

}  // namespace velloscape::webview
