#pragma once
// URLs as web browsers read them: parsing against an optional base, and
// serialisation. Hosts, paths, queries and fragments are kept in their
// serialised (percent-encoded) forms.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloscape::platform::url {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;         // serialised: domain, "1.2.3.4", "[::1]", opaque or ""
  std::optional<std::uint16_t> port;       // absent when it is the scheme's default
  std::vector<std::string> path;           // segments of a hierarchical path
  std::optional<std::string> opaque_path;  // set instead of `path` for "mailto:x"-style URLs
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;
  bool has_opaque_path() const { return opaque_path.has_value(); }
  bool has_credentials() const { return !username.empty() || !password.empty(); }

  std::string href() const;
  // The serialisation with username and password removed, for texts shown to people.
  std::string href_without_credentials() const;
  // "scheme://host[:port]" for http, https, ws, wss and ftp (and blob: URLs of
  // those); "null" for every other URL.
  std::string origin() const;

  std::string protocol() const { return scheme + ":"; }
  std::string host_serialized() const;  // host with ":port" when a port is set
  std::string hostname() const { return host.value_or(""); }
  std::string port_string() const;  // "" when no port is set
  std::string pathname() const;
  std::string search() const;  // "?query", or "" when the query is absent or empty
  std::string hash() const;    // "#fragment", or "" when it is absent or empty
};

// Parses `input` as a URL, relative to `base` when given; nullopt when it is
// not a valid URL.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The scheme's default port (80 for http, 443 for https and wss, ...), if it has one.
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

}  // namespace velloscape::platform::url
