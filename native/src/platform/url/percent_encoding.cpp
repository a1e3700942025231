/*
 * Decides byte by byte which bytes each URL component escapes, and turns bytes into and back from
 * "%XX" forms. The private sets nest, each adding its own bytes to the one before: query, then
 * path, then userinfo, then component. in_encode_set first escapes every byte outside 0x20 to 0x7E
 * and then picks one of these sets. percent_encode_append asks it about each byte, and
 * percent_encode wraps that into a fresh string.
 */
#include "platform/url/percent_encoding.hpp"

#include "platform/ascii.hpp"

namespace velloscape::platform::url {

namespace {

bool in_query_set(unsigned char b) {
  return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
}

bool in_path_set(unsigned char b) {
  return in_query_set(b) || b == '?' || b == '`' || b == '{' || b == '}';
}

bool in_userinfo_set(unsigned char b) {
  return in_path_set(b) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' ||
         (b >= '[' && b <= '^') || b == '|';
}

bool in_component_set(unsigned char b) {
  return in_userinfo_set(b) || (b >= '$' && b <= '&') || b == '+' || b == ',';
}

}  // namespace

bool in_encode_set(unsigned char b, EncodeSet set) {
  // Bytes below 0x20 or above 0x7E, which include every byte of a multi-byte UTF-8 sequence, are
  // escaped whatever the set.
  if (b < 0x20 || b > 0x7E) return true;
  switch (set) {
    case EncodeSet::c0_control:
      return false;
    case EncodeSet::fragment:
      return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    case EncodeSet::query:
      return in_query_set(b);
    case EncodeSet::special_query:
      return in_query_set(b) || b == '\'';
    case EncodeSet::path:
      return in_path_set(b);
    case EncodeSet::userinfo:
      return in_userinfo_set(b);
    case EncodeSet::component:
      return in_component_set(b);
    case EncodeSet::form_urlencoded:
      return in_component_set(b) || b == '!' || (b >= '\'' && b <= ')') || b == '~';
  }
  // Reached only for a value outside the enumerators, and such a byte is escaped.
  return true;
}

void percent_encode_append(std::string& out, std::string_view input, EncodeSet set,
                           bool space_as_plus) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (char c : input) {
    const auto b = static_cast<unsigned char>(c);
    // The plus test comes before the set test, so a space gives '+' even where the set would
    // escape it.
    if (space_as_plus && b == ' ') {
      out += '+';
    } else if (in_encode_set(b, set)) {
      out += '%';
      // Example: 0xE9 gives '%', then digits[0xE] = 'E' and digits[0x9] = '9', so "%E9".
      out += digits[b >> 4];
      out += digits[b & 0xF];
    } else {
      out += c;
    }
  }
}

std::string percent_encode(std::string_view input, EncodeSet set) {
  std::string out;
  out.reserve(input.size());
  percent_encode_append(out, input, set);
  return out;
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // A '%' needs two following characters that are both hex digits, so "%4" at the end or "%zz"
    // is copied unchanged.
    if (input[i] == '%' && i + 2 < input.size()) {
      const int hi = ascii::hex_digit_value(input[i + 1]);
      const int lo = ascii::hex_digit_value(input[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += input[i];
  }
  return out;
}


}  // namespace velloscape::platform::url
