/*
 * Registers the single-instance, URL-scheme and log facilities on the builder, in that order.
 * Later launches are handled by focus_main_window.
 */
#include "shell/facilities.hpp"

#include "webview/deep_link.hpp"
#include "webview/log_facility.hpp"
#include "webview/single_instance.hpp"

namespace velloscape::shell {

void register_facilities(webview::Builder& builder) {
  builder.facility(std::make_unique<webview::SingleInstanceFacility>(webview::focus_main_window));
  builder.facility(std::make_unique<webview::DeepLinkFacility>());
  builder.facility(std::make_unique<webview::LogFacility>());
}

}  // namespace velloscape::shell
