#include "platform/url/percent_encoding.hpp"

namespace velloscape::platform::url {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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
  return true;
}

void percent_encode_append(std::string& out, std::string_view input, EncodeSet set,
                           bool space_as_plus) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (char c : input) {
    const auto b = static_cast<unsigned char>(c);
    if (space_as_plus && b == ' ') {
      out += '+';
    } else if (in_encode_set(b, set)) {
      out += '%';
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
    if (input[i] == '%' && i + 2 < input.size()) {
      const int hi = hex_value(input[i + 1]);
      const int lo = hex_value(input[i + 2]);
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

std::string utf8_decode_lossy(std::string_view in) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b0 = static_cast<unsigned char>(in[i]);
    if (b0 < 0x80) {
      out += in[i++];
      continue;
    }
    // Length and the allowed range of the second byte, which rules out overlong
    // forms, surrogates and values above U+10FFFF.
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out += replacement;
      ++i;
      continue;
    }
    // A maximal valid prefix of a sequence counts as one error.
    std::size_t n = 1;
    while (n < len && i + n < in.size()) {
      const auto b = static_cast<unsigned char>(in[i + n]);
      const unsigned char l = n == 1 ? lo : 0x80;
      const unsigned char h = n == 1 ? hi : 0xBF;
      if (b < l || b > h) break;
      ++n;
    }
    if (n == len) {
      out.append(in.substr(i, len));
    } else {
      out += replacement;
    }
    i += n;
  }
  return out;
}

}  // namespace velloscape::platform::url
