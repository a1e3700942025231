/*
 * Routes GLib log records to platform::log. Structured records go through a writer function and
 * unstructured ones through the default handler. Both first apply GLib's own G_MESSAGES_DEBUG
 * filter, then map the level flags to a log level and use the record's domain as the target, or
 * "glib" when it has none.
 */
#include "webview/gtk/facility_forms.hpp"

#include "platform/log/log.hpp"

#include <glib.h>

#include <fmt/format.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace velloscape::webview::gtk {

namespace {

// Checked from most to least severe, so flags carrying several level bits take the highest; DEBUG
// and anything unmatched fall to debug.
platform::log::Level level_of(GLogLevelFlags flags) {
  if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return platform::log::Level::error;
  if (flags & G_LOG_LEVEL_WARNING) return platform::log::Level::warn;
  if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return platform::log::Level::info;
  return platform::log::Level::debug;
}

// A null or empty domain both become "glib".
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
  // Only the domain and message fields are read; when a key repeats, the last one wins, and a
  // record without MESSAGE logs an empty text.
  for (gsize i = 0; i < count; ++i) {
    const GLogField& field = fields[i];
    auto value = [&] {
      const char* text = static_cast<const char*>(field.value);
      if (!text) return std::string_view();
      return field.length < 0 ? std::string_view(text)
                              : std::string_view(text, static_cast<std::size_t>(field.length));
    };
    // The domain is taken only when it is NUL-terminated (length -1), because it is passed on as a
    // C string to the drop check.
    if (std::strcmp(field.key, "GLIB_DOMAIN") == 0 && field.length < 0) {
      domain = static_cast<const char*>(field.value);
    } else if (std::strcmp(field.key, "MESSAGE") == 0) {
      message = value();
    }
  }
  // A dropped record still returns handled, the same as a written one.
  if (dropped_by_glib(flags, domain)) return G_LOG_WRITER_HANDLED;
  platform::log::write(level_of(flags), target_of(domain), message);
  return G_LOG_WRITER_HANDLED;
}

void write_unstructured(const gchar* domain, GLogLevelFlags flags, const gchar* message, gpointer) {
  if (dropped_by_glib(flags, domain)) return;
  platform::log::write(level_of(flags), target_of(domain), message ? message : "");
}

}  // namespace

void route_glib_records() {
  // call_once makes later calls do nothing, even from other threads at the same time.
  static std::once_flag once;
  std::call_once(once, [] {
    // The writer may be set only once per process.
    g_log_set_writer_func(write_structured, nullptr, nullptr);
    g_log_set_default_handler(write_unstructured, nullptr);
  });
}

}  // namespace velloscape::webview::gtk
