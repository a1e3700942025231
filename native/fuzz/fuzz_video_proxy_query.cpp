// The video proxy's query reader: its number reader agrees with the standard
// library's, and a query it accepts, written out again, reads the same.
#include "proxy/video_proxy_query.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace proxy = velloscape::proxy;

namespace {

std::string percent_encoded(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    out += '%';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

void check_number(std::string_view text) {
  auto read = proxy::parse_unsigned_decimal(text);
  std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
  bool shaped = !digits.empty() && std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
  std::uint64_t expected = 0;
  bool fits = shaped && std::from_chars(digits.data(), digits.data() + digits.size(), expected).ec == std::errc();
  if (read.has_value() != fits || (fits && *read != expected)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  check_number(input);

  auto query = proxy::read_video_proxy_query(input);
  if (!query) return 0;
  std::string again = "/_videoproxy?url=" + percent_encoded(query->url);
  if (query->limit_bps) again += "&limitBps=" + std::to_string(*query->limit_bps);
  if (query->token) again += "&token=" + percent_encoded(*query->token);
  auto reread = proxy::read_video_proxy_query(again);
  if (!reread || *reread != *query) std::abort();
  return 0;
}
