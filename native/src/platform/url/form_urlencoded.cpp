/*
 * Walks the input one "&"-separated piece at a time, splits each piece into a name and a value,
 * and decodes both through decode_part. Decoding turns "+" into a space, then percent-decodes,
 * then repairs invalid UTF-8.
 */
#include "platform/url/form_urlencoded.hpp"

#include <algorithm>

#include "platform/url/percent_encoding.hpp"
#include "platform/utf8.hpp"

namespace velloscape::platform::url {

namespace {

std::string decode_part(std::string_view part) {
  std::string plus_as_space(part);
  // "+" is replaced before percent-decoding, so an encoded "%2B" survives as a literal plus:
  // "a+b%2B" decodes to "a b+".
  std::replace(plus_as_space.begin(), plus_as_space.end(), '+', ' ');
  return platform::to_valid_utf8(percent_decode(plus_as_space));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!input.empty()) {
    const auto amp = input.find('&');
    const auto piece = input.substr(0, amp);
    // When no "&" is left, the input becomes empty and the loop ends after this piece.
    input = amp == std::string_view::npos ? std::string_view() : input.substr(amp + 1);
    if (piece.empty()) continue;
    const auto eq = piece.find('=');
    const auto name = piece.substr(0, eq);
    // A piece without "=" gets an empty value: "flag" yields ("flag", ""), and "=x" yields ("",
    // "x").
    const auto value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    pairs.emplace_back(decode_part(name), decode_part(value));
  }
  return pairs;
}

}  // namespace velloscape::platform::url
