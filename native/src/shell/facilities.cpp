#include "shell/facilities.hpp"

#include "platform/webview/deep_link.hpp"
#include "platform/webview/log_facility.hpp"
#include "platform/webview/single_instance.hpp"

namespace velloscape::shell {

void register_facilities(platform::webview::Builder& builder) {
  builder.facility(std::make_unique<platform::webview::SingleInstanceFacility>(
      platform::webview::focus_main_window));
  builder.facility(std::make_unique<platform::webview::DeepLinkFacility>());
  builder.facility(std::make_unique<platform::webview::LogFacility>());
}

}  // namespace velloscape::shell
