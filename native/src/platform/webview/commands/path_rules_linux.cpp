/*
 * Linux builds take their path rules unchanged from the POSIX set.
 */
#include "platform/webview/commands/path_rules.hpp"

namespace velloscape::platform::webview::commands {

const PathRules& platform_path_rules() {
  return posix_path_rules();
}

}  // namespace velloscape::platform::webview::commands
