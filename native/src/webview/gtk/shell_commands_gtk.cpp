#include "webview/gtk/shell_commands.hpp"

#include "webview/commands/register_commands.hpp"
#include "webview/gtk/command_forms.hpp"
#include "webview/gtk/image_decoding.hpp"
#include "webview/gtk/main_window.hpp"
#include "webview/gtk/shell_app.hpp"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace velloscape::webview::gtk {

namespace {

// Decoders are this same program, started with the decoder's flag. Under
// automation a test may shorten their time limit (VELLOSCAPE_IMAGE_DECODE_MS),
// so that it need not wait for the real one.
ImageDecoderProcess image_decoder_process() {
  ImageDecoderProcess process{{"/proc/self/exe", std::string(image_decoder_flag)}, {}};
  const char* automation = std::getenv("VELLOSCAPE_AUTOMATION");
  const char* limit = std::getenv("VELLOSCAPE_IMAGE_DECODE_MS");
  if (automation && std::string_view(automation) == "1" && limit) {
    unsigned milliseconds = 0;
    std::string_view text(limit);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
    if (error == std::errc() && end == text.data() + text.size() && milliseconds > 0) {
      process.limits.time = std::chrono::milliseconds(milliseconds);
    }
  }
  return process;
}

}  // namespace

void register_shell_commands(ShellApp& app) {
  // Lives as long as the process, like the application.
  auto* services = new commands::ShellServices(app);
  services->window = [&app]() -> commands::ShellWindow* { return app.main_window(); };
  services->add_listener = [&app](std::string_view event, std::int64_t handler) {
    return app.add_listener(event, handler);
  };
  services->remove_listener = [&app](std::string_view event, std::int64_t handler) {
    app.remove_listener(event, handler);
  };
  services->executable_path = []() -> std::optional<std::string> {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return path.string();
  };
  services->desktop = make_gdk_desktop();
  services->images = make_child_process_codec(image_decoder_process());
  services->menus =
      make_gtk_menu_presenter(*services, [&app]() -> MenuWindow* { return app.main_window(); });
  services->tray = make_appindicator_tray_host(*services);
  commands::register_all_commands(*services);
  // Tray icons leave the desktop's tray with the window.
  app.on_exit([services] { services->resources.clear(); });
}

}  // namespace velloscape::webview::gtk
