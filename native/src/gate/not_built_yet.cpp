// Placeholders until the gate is built: honest errors, never silence.
#include "gate/login.hpp"

namespace velloscape::gate {

boost::asio::awaitable<platform::CommandAnswer> login_via_netbird(std::string) {
  co_return std::unexpected(std::string("Login is not available in this build yet."));
}

}  // namespace velloscape::gate
