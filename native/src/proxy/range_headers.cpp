#include "proxy/range_headers.hpp"

#include "proxy/video_proxy_query.hpp"

#include <algorithm>

namespace velloscape::proxy {

namespace http = platform::http;

namespace {

bool is_visible_text(std::string_view value) {
  return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

const http::Header* first_header(const std::vector<http::Header>& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (header.name.size() == name.size() &&
        std::ranges::equal(header.name, name, [](char a, char b) {
          return (a >= 'A' && a <= 'Z' ? a + 32 : a) == (b >= 'A' && b <= 'Z' ? b + 32 : b);
        })) {
      return &header;
    }
  }
  return nullptr;
}

// A header's value as text; a value with other bytes counts as empty.
std::string_view header_text(const http::Header& header) {
  return is_visible_text(header.value) ? std::string_view(header.value) : std::string_view();
}

}  // namespace

std::string range_text(const std::vector<http::Header>& headers) {
  const http::Header* range = first_header(headers, "range");
  if (range && is_visible_text(range->value)) return range->value;
  return "bytes=0-";
}

ByteRange resolve_range(std::string_view text, std::uint64_t total) {
  std::uint64_t last = total - 1;
  ByteRange range{0, last};
  constexpr std::string_view prefix = "bytes=";
  if (!text.starts_with(prefix)) return range;
  std::string_view rest = text.substr(prefix.size());
  auto dash = rest.find('-');
  if (dash == std::string_view::npos || rest.find('-', dash + 1) != std::string_view::npos) return range;
  if (auto start = parse_unsigned_decimal(rest.substr(0, dash))) range.start = *start;
  if (auto end = parse_unsigned_decimal(rest.substr(dash + 1))) range.end = std::min(*end, last);
  return range;
}

std::optional<std::uint64_t> total_from_probe(const http::ResponseHead& head) {
  std::optional<std::uint64_t> total;
  if (const http::Header* content_range = first_header(head.headers, "content-range")) {
    std::string_view value = header_text(*content_range);
    auto slash = value.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    if (auto read = parse_unsigned_decimal(value.substr(slash + 1))) total = *read;
  } else if (const http::Header* content_length = first_header(head.headers, "content-length")) {
    if (auto read = parse_unsigned_decimal(header_text(*content_length))) total = *read;
  }
  if (total == 0u) return std::nullopt;
  return total;
}

}  // namespace velloscape::proxy
