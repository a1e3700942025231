/*
 * Sends each log record to the installed sink, or to standard output as a formatted line when no
 * sink is installed yet. The sink pointer is atomic, so a writer on any thread picks it up once it
 * is installed.
 */
#include "platform/log/log.hpp"

#include "platform/log/log_line.hpp"
#include "platform/log/standard_output.hpp"

#include <atomic>
#include <chrono>

namespace velloscape::platform::log {

namespace {
std::atomic<Sink*> installed_sink{nullptr};
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::error: return "ERROR";
    case Level::warn: return "WARN";
    case Level::info: return "INFO";
    case Level::debug: return "DEBUG";
    case Level::trace: return "TRACE";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "TRACE";
}

void install_sink(Sink* sink) { installed_sink.store(sink, std::memory_order_release); }

void write(Level level, std::string_view target, std::string_view message) {
  if (Sink* sink = installed_sink.load(std::memory_order_acquire)) {
    sink->write(level, target, message);
    return;
  }
  write_to_standard_output(
      format_line(std::chrono::system_clock::now(), level, target, message));
}

}  // namespace velloscape::platform::log
