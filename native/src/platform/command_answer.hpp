#pragma once
#include <nlohmann/json.hpp>

#include <expected>
#include <string>

namespace velloscape::platform {

// What every command answers the page: one JSON value, or one error text that
// the page's call is rejected with.
using CommandAnswer = std::expected<nlohmann::json, std::string>;

}  // namespace velloscape::platform
