#include "webview/log_facility.hpp"

#include "platform/fatal.hpp"
#include "platform/log/log.hpp"
#include "platform/log/log_file.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

namespace velloscape::webview {

namespace {

[[noreturn]] void setup_failed(std::string_view error) {
  platform::fatal(fmt::format("error while running the application: {}", error));
}

}  // namespace

void LogFacility::setup(App& app) {
  auto folder = platform::log::log_folder(app.context().identifier);
  if (!folder) setup_failed(folder.error());
  std::error_code error;
  std::filesystem::create_directories(*folder, error);
  if (error) {
    setup_failed(
        fmt::format("failed to create the log folder {}: {}", folder->string(), error.message()));
  }
  auto path = *folder / platform::log::log_file_name(app.context().product_name);
  auto file = platform::log::LogFile::open(path);
  if (!file) setup_failed(fmt::format("failed to open {}: {}", path.string(), file.error()));
  // The sink serves every thread until the process ends, so it is never freed.
  platform::log::install_sink(new platform::log::FileSink(std::move(*file)));
  // The toolkit's own records (GLib, GTK and WebKit on Linux) join the log.
  app.route_toolkit_log_records();
}

}  // namespace velloscape::webview
