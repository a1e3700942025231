/*
 * Decodes the query of a proxy request target into a VideoProxyQuery. The text after the first "?"
 * is split into decoded key/value pairs, and each key is classified; the known keys fill their
 * field and the others are skipped. A repeated known key, a bad limit or a missing url ends the
 * read with an error text.
 */
#include "proxy/video_proxy_query.hpp"

#include "platform/url/form_urlencoded.hpp"

namespace velloscape::proxy {

namespace {

std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

}  // namespace

VideoProxyQueryField video_proxy_query_field(std::string_view key) {
  if (key == "url") return VideoProxyQueryField::url;
  if (key == "limitBps") return VideoProxyQueryField::limit_bps;
  if (key == "token") return VideoProxyQueryField::token;
  return VideoProxyQueryField::other;
}

std::expected<std::uint64_t, std::string> parse_unsigned_decimal(std::string_view text) {
  // Tested before the sign is stripped, so "" and "+" give different error texts.
  if (text.empty()) return std::unexpected(std::string("cannot parse integer from empty string"));
  std::string_view digits = text;
  if (digits.front() == '+') {
    digits.remove_prefix(1);
    if (digits.empty()) return std::unexpected(std::string("invalid digit found in string"));
  }
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::unexpected(std::string("invalid digit found in string"));
    auto digit = static_cast<std::uint64_t>(c - '0');
    // This rejects exactly the digit that would push value * 10 + digit past 2^64 - 1. For
    // example, with value 1844674407370955161, digit 5 passes because (max - 5) / 10 equals value,
    // giving 18446744073709551615. Digit 6 fails because (max - 6) / 10 is 1844674407370955160.
    if (value > (UINT64_MAX - digit) / 10) {
      return std::unexpected(std::string("number too large to fit in target type"));
    }
    value = value * 10 + digit;
  }
  return value;
}

std::expected<VideoProxyQuery, std::string> read_video_proxy_query(std::string_view target) {
  std::string_view query;
  // Without a "?" the query stays empty, so the loop runs no times and the answer is the
  // missing-url error.
  if (auto mark = target.find('?'); mark != std::string_view::npos) query = target.substr(mark + 1);

  // Kept apart from result.url, whose plain string cannot tell "absent" from "empty".
  std::optional<std::string> url;
  VideoProxyQuery result;
  for (auto& [key, value] : platform::url::parse_form_urlencoded(query)) {
    switch (video_proxy_query_field(key)) {
      case VideoProxyQueryField::url:
        if (url) return std::unexpected(duplicate_field("url"));
        url = std::move(value);
        break;
      case VideoProxyQueryField::limit_bps: {
        // A second limitBps is refused before its value is parsed. Errors are reported in the
        // order the pairs appear.
        if (result.limit_bps) return std::unexpected(duplicate_field("limitBps"));
        auto limit = parse_unsigned_decimal(value);
        if (!limit) return std::unexpected(std::move(limit.error()));
        result.limit_bps = *limit;
        break;
      }
      case VideoProxyQueryField::token:
        if (result.token) return std::unexpected(duplicate_field("token"));
        result.token = std::move(value);
        break;
      case VideoProxyQueryField::other:
        break;
    }
  }
  // Checked only after every pair, so a duplicate or a bad limit anywhere is reported ahead of a
  // missing url.
  if (!url) return std::unexpected(std::string("missing field `url`"));
  result.url = std::move(*url);
  return result;
}

}  // namespace velloscape::proxy
