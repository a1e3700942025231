#pragma once
#include <string>

namespace velloscape::updater {

// Why no update was installed. The updater's steps that start the installer
// come back only with one of these: once the installer is under way the process
// ends.
struct UpdateFailure {
  std::string text;  // the page's call is rejected with it, as it stands
};

}  // namespace velloscape::updater
