// The URL parser: whatever it accepts, its serialisation parses again to the
// same URL and serialises the same (alone and against a base).
#include "platform/url/url.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

namespace url = velloscape::platform::url;

namespace {

bool same(const url::Url& a, const url::Url& b) {
  return a.scheme == b.scheme && a.username == b.username && a.password == b.password && a.host == b.host &&
         a.port == b.port && a.path == b.path && a.opaque_path == b.opaque_path && a.query == b.query &&
         a.fragment == b.fragment;
}

void check_round_trip(std::string_view input, const url::Url& parsed) {
  const std::string href = parsed.href();
  auto again = url::parse(href);
  if (!again || !same(parsed, *again) || again->href() != href) {
    std::fprintf(stderr, "input %.*s\nserialised %s\nre-parsed %s\n", static_cast<int>(input.size()),
                 input.data(), href.c_str(), again ? again->href().c_str() : "(not a URL)");
    std::abort();
  }
  // The other views of it must not fault either.
  (void)parsed.origin();
  (void)parsed.href_without_credentials();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto parsed = url::parse(input)) check_round_trip(input, *parsed);

  // A NUL splits a base from the input read against it.
  if (auto split = input.find('\0'); split != std::string_view::npos) {
    if (auto base = url::parse(input.substr(0, split))) {
      if (auto parsed = url::parse(input.substr(split + 1), &*base)) check_round_trip(input, *parsed);
    }
  } else {
    static const auto base = url::parse("https://user:pass@example.com:8443/a/b/c?q=1#f");
    if (auto parsed = url::parse(input, &*base)) check_round_trip(input, *parsed);
  }
  return 0;
}
