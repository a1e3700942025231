#pragma once
// Domain to ASCII through libidn2.

#include <optional>
#include <string>
#include <string_view>

namespace velloscape::platform::url {

// The domain's ASCII form (UTS #46 non-transitional processing, hyphens and
// DNS lengths unchecked); nullopt when the domain is not valid.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace velloscape::platform::url
