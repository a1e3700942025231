/*
 * Splits a request target into authority and origin form. Targets that start with '/' or lack
 * "://" pass through whole, and an absolute form drops its scheme and authority.
 */
#include "platform/url/request_target.hpp"

namespace velloscape::platform::url {

RequestTarget split_request_target(std::string_view target) {
  if (target.starts_with('/')) return {"", std::string(target)};
  auto scheme_end = target.find("://");
  if (scheme_end == std::string_view::npos) return {"", std::string(target)};
  std::string_view rest = target.substr(scheme_end + 3);
  auto path = rest.find_first_of("/?#");
  std::string authority(rest.substr(0, path));
  if (path == std::string_view::npos) return {authority, "/"};
  if (rest[path] != '/') return {authority, "/" + std::string(rest.substr(path))};
  return {authority, std::string(rest.substr(path))};
}

}  // namespace velloscape::platform::url
