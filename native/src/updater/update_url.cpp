/*
 * Decides whether an update URL, or a request about to go out, may carry an installer: https
 * always, and plain http only when the host, and for a request also the connected address, are
 * loopback.
 */
#include "updater/update_url.hpp"

#include "platform/ascii.hpp"
#include "platform/url/host.hpp"

#include <array>

namespace velloscape::updater {

namespace {

bool is_loopback_ipv4(std::string_view text) {
  // An IPv4 address is digits and dots; any other host (a domain such as
  // "127.0.0.1.example.net") has letters in it.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  auto address = platform::url::parse_ipv4(text);
  // Loopback when the top byte of the parsed address is 127.
  return address && (*address >> 24) == 127;
}

bool is_loopback_ipv6(std::string_view text) {
  auto address = platform::url::parse_ipv6(text);
  return address && *address == std::array<std::uint16_t, 8>{0, 0, 0, 0, 0, 0, 0, 1};
}

bool is_loopback_host(const std::string& host) {
  if (host == "localhost") return true;
  // A bracketed host is IPv6 and is parsed without its brackets; "[]" alone falls through to the
  // IPv4 test, which refuses it.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    return is_loopback_ipv6(std::string_view(host).substr(1, host.size() - 2));
  }
  return is_loopback_ipv4(host);
}

// The peer's address as curl gives it: IPv4 in four decimal parts, IPv6 without brackets.
bool is_loopback_address(std::string_view address) {
  return address.find(':') != std::string_view::npos ? is_loopback_ipv6(address)
                                                     : is_loopback_ipv4(address);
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
  return unsafe_update_url_answer(platform::http::url_in_text(parsed->href_without_credentials()));
}

std::optional<std::string> refuse_unsafe_update_destination(
    const platform::http::Destination& destination) {
  if (destination.scheme == "https") return std::nullopt;
  // The host is lowercased so "LOCALHOST" matches, and the address test requires that the
  // connection itself, not only the name, stays on this machine.
  if (destination.scheme == "http" &&
      is_loopback_host(platform::ascii::lowercase(destination.host)) &&
      is_loopback_address(destination.address)) {
    return std::nullopt;
  }
  return unsafe_update_url_answer(platform::http::url_in_text(destination.url));
}

}  // namespace velloscape::updater
