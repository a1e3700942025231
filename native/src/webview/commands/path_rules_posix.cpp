/*
 * Picks the POSIX rules as this platform's path rules.
 */
#include "webview/commands/path_rules.hpp"

namespace velloscape::webview::commands {

const PathRules& platform_path_rules() {
  return posix_path_rules();
}

}  // namespace velloscape::webview::commands
