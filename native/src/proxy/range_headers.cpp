/*
 * Reads the client's Range header and the totals of upstream answers: range_text picks the text,
 * resolve_range turns it into first and last byte within a known total, and total_from_probe
 * yields that total from a probe's headers, preferring Content-Range over Content-Length.
 */
#include "proxy/range_headers.hpp"

#include "proxy/video_proxy_query.hpp"

#include <algorithm>

namespace velloscape::proxy {

namespace http = platform::http;

namespace {

bool is_visible_text(std::string_view value) {
  // Only tab or printable ASCII from 0x20 to 0x7E passes; an empty value passes too.
  return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

// A header's value as text; a value with other bytes counts as empty.
std::string_view header_text(const std::string& value) {
  return is_visible_text(value) ? std::string_view(value) : std::string_view();
}

}  // namespace

std::string range_text(const std::vector<http::Header>& headers) {
  const std::string* range = http::find_header(headers, "range");
  // A Range with any other byte is ignored as if absent, so the whole file is asked for.
  if (range && is_visible_text(*range)) return *range;
  return "bytes=0-";
}

ByteRange resolve_range(std::string_view text, std::uint64_t total) {
  std::uint64_t last = total - 1;
  ByteRange range{0, last};
  constexpr std::string_view prefix = "bytes=";
  if (!text.starts_with(prefix)) return range;
  std::string_view rest = text.substr(prefix.size());
  auto dash = rest.find('-');
  // Two dashes, as in a list like bytes=0-99,200-299, mean the whole file.
  if (dash == std::string_view::npos || rest.find('-', dash + 1) != std::string_view::npos) return range;
  if (auto start = parse_unsigned_decimal(rest.substr(0, dash))) range.start = *start;
  // The end is clamped to the last byte but the start is not: with total 1000, bytes=100-5000
  // gives 100-999, while bytes=2000-2500 leaves start 2000 above end 999, an empty body.
  if (auto end = parse_unsigned_decimal(rest.substr(dash + 1))) range.end = std::min(*end, last);
  return range;
}

std::optional<std::uint64_t> total_from_content_range(const http::ResponseHead& head) {
  const std::string* content_range = head.header("content-range");
  if (!content_range) return std::nullopt;
  std::string_view value = header_text(*content_range);
  auto slash = value.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  auto total = parse_unsigned_decimal(value.substr(slash + 1));
  if (!total || *total == 0) return std::nullopt;
  return *total;
}

std::optional<std::uint64_t> total_from_probe(const http::ResponseHead& head) {
  // Once Content-Range is present its total alone decides, even when it does not read;
  // Content-Length is then not tried.
  if (head.header("content-range")) return total_from_content_range(head);
  std::optional<std::uint64_t> total;
  if (const std::string* content_length = head.header("content-length")) {
    if (auto read = parse_unsigned_decimal(header_text(*content_length))) total = *read;
  }
  if (total == 0u) return std::nullopt;
  return total;
}

}  // namespace velloscape::proxy
