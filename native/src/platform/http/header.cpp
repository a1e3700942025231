/*
 * Finds a header's value by name, comparing ASCII case-insensitively; the first matching entry
 * wins, and null means none matched.
 */
#include "platform/http/header.hpp"

#include "platform/ascii.hpp"

namespace velloscape::platform::http {

const std::string* find_header(const std::vector<Header>& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (ascii::equals_ignoring_case(header.name, name)) return &header.value;
  }
  return nullptr;
}

}  // namespace velloscape::platform::http
