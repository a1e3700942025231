/*
 * Sets up the process log and sends GLib's records into it. LogFacility::setup finds the log
 * folder, creates it, opens the log file and installs a file sink, ending the process on any
 * failure; only then does it route GLib. Structured and unstructured GLib records both pass GLib's
 * own drop rule, have their flags mapped to a level and their domain to a target, and go to
 * log::write.
 */
#include "platform/webview/log_facility.hpp"

#include "platform/fatal.hpp"
#include "platform/log/log.hpp"
#include "platform/log/log_file.hpp"

#include <glib.h>

#include <fmt/format.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace velloscape::platform::webview {

namespace {

[[noreturn]] void setup_failed(std::string_view error) {
  platform::fatal(fmt::format("error while running the application: {}", error));
}

// Checks the most severe flags first, so a record carrying several level bits takes the highest;
// debug is what remains, e.g. for G_LOG_LEVEL_DEBUG.
log::Level level_of(GLogLevelFlags flags) {
  if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return log::Level::error;
  if (flags & G_LOG_LEVEL_WARNING) return log::Level::warn;
  if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return log::Level::info;
  return log::Level::debug;
}

// A null or empty domain becomes the target "glib".
std::string_view target_of(const char* domain) {
  return domain && *domain ? std::string_view(domain) : std::string_view("glib");
}

// GLib's own rule: its debug and info records are noise unless the user names
// their domain (or "all") in G_MESSAGES_DEBUG; warnings and errors always pass.
bool dropped_by_glib(GLogLevelFlags flags, const char* domain) {
  return g_log_writer_default_would_drop(flags, domain);
}

GLogWriterOutput write_structured(GLogLevelFlags flags, const GLogField* fields, gsize count,
                                  gpointer) {
  const char* domain = nullptr;
  std::string_view message;
  for (gsize i = 0; i < count; ++i) {
    const GLogField& field = fields[i];
    auto value = [&] {
      const char* text = static_cast<const char*>(field.value);
      if (!text) return std::string_view();
      return field.length < 0 ? std::string_view(text)
                              : std::string_view(text, static_cast<std::size_t>(field.length));
    };
    // The domain is taken only when its length is -1, meaning nul-terminated, since it is passed
    // on as a C string.
    if (std::strcmp(field.key, "GLIB_DOMAIN") == 0 && field.length < 0) {
      domain = static_cast<const char*>(field.value);
    } else if (std::strcmp(field.key, "MESSAGE") == 0) {
      message = value();
    }
  }
  if (dropped_by_glib(flags, domain)) return G_LOG_WRITER_HANDLED;
  log::write(level_of(flags), target_of(domain), message);
  // Always handled, so GLib writes nothing itself, not even for records the drop rule discarded.
  return G_LOG_WRITER_HANDLED;
}

void write_unstructured(const gchar* domain, GLogLevelFlags flags, const gchar* message,
                        gpointer) {
  if (dropped_by_glib(flags, domain)) return;
  log::write(level_of(flags), target_of(domain), message ? message : "");
}

}  // namespace

void route_glib_records() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The writer may be set only once per process.
    g_log_set_writer_func(write_structured, nullptr, nullptr);
    g_log_set_default_handler(write_unstructured, nullptr);
  });
}

void LogFacility::setup(App& app) {
  auto folder = log::log_folder(app.context().identifier);
  // setup_failed does not return, so *folder below is reached only on success.
  if (!folder) setup_failed(folder.error());
  std::error_code error;
  std::filesystem::create_directories(*folder, error);
  if (error) {
    setup_failed(fmt::format("failed to create the log folder {}: {}", folder->string(),
                             error.message()));
  }
  auto path = *folder / log::log_file_name(app.context().product_name);
  auto file = log::LogFile::open(path);
  if (!file) setup_failed(fmt::format("failed to open {}: {}", path.string(), file.error()));
  // The sink serves every thread until the process ends, so it is never freed.
  log::install_sink(new log::FileSink(std::move(*file)));
  // Routed last, once the sink exists, so GLib records from here on reach the file.
  route_glib_records();
}

}  // namespace velloscape::platform::webview
