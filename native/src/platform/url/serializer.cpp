// Serialisation of a parsed URL and the component getters built on it.

#include "platform/url/url.hpp"

namespace velloscape::platform::url {

namespace {

std::string serialize(const Url& url, bool with_credentials) {
  std::string out = url.scheme + ":";
  if (url.host) {
    out += "//";
    if (with_credentials && url.has_credentials()) {
      out += url.username;
      if (!url.password.empty()) out += ":" + url.password;
      out += '@';
    }
    out += *url.host;
    if (url.port) out += ":" + std::to_string(*url.port);
  } else if (!url.has_opaque_path() && url.path.size() > 1 && url.path[0].empty()) {
    // Without "/." a path starting with an empty segment would read back as a host.
    out += "/.";
  }
  out += url.pathname();
  if (url.query) out += "?" + *url.query;
  if (url.fragment) out += "#" + *url.fragment;
  return out;
}

}  // namespace

std::string Url::href() const {
  return serialize(*this, true);
}

std::string Url::href_without_credentials() const {
  return serialize(*this, false);
}

std::string Url::origin() const {
  if (scheme == "blob") {
    // A blob: URL has the origin of the http(s) URL that its path holds.
    const auto inner = parse(pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
      scheme == "ftp") {
    std::string out = scheme + "://" + host.value_or("");
    if (port) out += ":" + std::to_string(*port);
    return out;
  }
  return "null";
}

std::string Url::host_serialized() const {
  if (!host) return "";
  if (!port) return *host;
  return *host + ":" + std::to_string(*port);
}

std::string Url::port_string() const {
  return port ? std::to_string(*port) : std::string();
}

std::string Url::pathname() const {
  if (opaque_path) return *opaque_path;
  std::string out;
  for (const auto& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string Url::search() const {
  if (!query || query->empty()) return "";
  return "?" + *query;
}

std::string Url::hash() const {
  if (!fragment || fragment->empty()) return "";
  return "#" + *fragment;
}

}  // namespace velloscape::platform::url
