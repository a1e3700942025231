#pragma once
#include "platform/command_answer.hpp"

#include <boost/asio/awaitable.hpp>

namespace velloscape::gate {

// The `check_netbird_status` command.
boost::asio::awaitable<platform::CommandAnswer> check_netbird_status();

}  // namespace velloscape::gate
