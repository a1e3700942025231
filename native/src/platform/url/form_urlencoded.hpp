#pragma once
// application/x-www-form-urlencoded: the name/value pairs of a query string or
// form body.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velloscape::platform::url {

// Splits on "&", drops empty pieces, splits each at its first "=", turns "+"
// into a space, percent-decodes, and replaces invalid UTF-8 by U+FFFD. Pairs
// keep their order; repeated names are all kept.
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input);

}  // namespace velloscape::platform::url
