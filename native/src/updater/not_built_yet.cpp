/*
 * Answers the update command with a fixed text saying updating is not available in this build.
 */
#include "updater/install_update.hpp"

namespace velloscape::updater {

boost::asio::awaitable<std::string> download_and_install_update(EmitEvent, std::string, std::string) {
  co_return std::string("Updating is not available in this build yet.");
}

}  // namespace velloscape::updater
