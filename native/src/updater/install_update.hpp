#pragma once
#include <nlohmann/json.hpp>

#include <boost/asio/awaitable.hpp>

#include "updater/update_failure.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace velloscape::updater {

// Sends an event to the page; callable from any thread.
using EmitEvent = std::function<void(std::string_view event, const nlohmann::json& payload)>;

// The `download_and_install_update` command. After a successful installer
// start the process ends, so it comes back only with a failure.
boost::asio::awaitable<UpdateFailure> download_and_install_update(EmitEvent emit, std::string url,
                                                                  std::string filename);

}  // namespace velloscape::updater
