#pragma once
// Header fields, as the client receives them and the server reads and writes them.

#include <string>
#include <string_view>
#include <vector>

namespace velloscape::platform::http {

struct Header {
  std::string name;  // lower case in the answers the client receives
  std::string value;
};

// The value of the first header of that name (ASCII case-insensitive), or null.
const std::string* find_header(const std::vector<Header>& headers, std::string_view name);

}  // namespace velloscape::platform::http
