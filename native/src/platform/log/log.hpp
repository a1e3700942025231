#pragma once
#include <string_view>

namespace velloscape::platform::log {

enum class Level { error = 1, warn, info, debug, trace };

// The level's name as log lines carry it: "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

// The process-wide log interface: any thread may write a record. Until the log
// facility is set up, records go to standard output only; afterwards the
// facility's sink receives every record.
void write(Level level, std::string_view target, std::string_view message);

// Where records go once the log facility is set up. The sink is installed once,
// before other threads write records, and lives until the process ends.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(Level level, std::string_view target, std::string_view message) = 0;
};
void install_sink(Sink* sink);

}  // namespace velloscape::platform::log
