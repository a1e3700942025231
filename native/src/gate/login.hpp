#pragma once
#include "platform/command_answer.hpp"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace velloscape::gate {

// The `login_via_netbird` command.
boost::asio::awaitable<platform::CommandAnswer> login_via_netbird(std::string auth_server_url);

}  // namespace velloscape::gate
