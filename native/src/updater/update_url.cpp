#include "updater/update_url.hpp"

#include "platform/url/host.hpp"

namespace velloscape::updater {

namespace {

bool is_loopback_host(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  // A host the parser read as IPv4 is serialised as four decimal parts; any
  // other host (a domain such as "127.0.0.1.example.net") has letters in it.
  if (host.find_first_not_of("0123456789.") != std::string::npos) return false;
  auto address = platform::url::parse_ipv4(host);
  return address && (*address >> 24) == 127;
}

}  // namespace

bool is_safe_update_channel(const platform::url::Url& url) {
  if (url.scheme == "https") return true;
  return url.scheme == "http" && url.host && is_loopback_host(*url.host);
}

std::string unsafe_update_url_answer(std::string_view url) {
  return "Update downloads must use https: " + std::string(url);
}

std::optional<std::string> refuse_unsafe_update_url(std::string_view url) {
  auto parsed = platform::url::parse(url);
  if (!parsed || is_safe_update_channel(*parsed)) return std::nullopt;
  return unsafe_update_url_answer(parsed->href_without_credentials());
}

}  // namespace velloscape::updater
