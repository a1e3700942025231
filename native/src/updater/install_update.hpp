#pragma once
#include <nlohmann/json.hpp>

#include <boost/asio/awaitable.hpp>

#include "updater/update_failure.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace velloscape::updater {

// Sends an event to the page; callable from any thread.
using EmitEvent = std::function<void(std::string_view event, const nlohmann::json& payload)>;

struct UpdateLimits {
  // The download fails when the update server sends no byte for this long
  // (time in which the download waits for the disk does not count), so a
  // server that falls silent does not keep the page waiting for ever.
  std::chrono::milliseconds idle = std::chrono::seconds(60);
};

// The `download_and_install_update` command. After a successful installer
// start the process ends, so it comes back only with a failure.
boost::asio::awaitable<UpdateFailure> download_and_install_update(EmitEvent emit, std::string url,
                                                                  std::string filename,
                                                                  UpdateLimits limits = {});

}  // namespace velloscape::updater
