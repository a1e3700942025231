#pragma once
#include <nlohmann/json.hpp>

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace velloscape::updater {

// Sends an event to the page; callable from any thread.
using EmitEvent = std::function<void(std::string_view event, const nlohmann::json& payload)>;

// The `download_and_install_update` command. It answers only with an error
// text: after a successful installer start the process ends.
boost::asio::awaitable<std::string> download_and_install_update(EmitEvent emit, std::string url,
                                                                std::string filename);

}  // namespace velloscape::updater
