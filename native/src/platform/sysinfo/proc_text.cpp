/*
 * Turns /proc text into values using three helpers: a line splitter, a splitter on spaces and
 * tabs, and a number parser that rejects trailing text. Parsers skip lines they cannot read, so a
 * malformed line drops its entry or leaves its field at 0.
 */
#include "platform/sysinfo/proc_text.hpp"

#include "platform/ascii.hpp"

#include <charconv>
#include <string>
#include <vector>

namespace velloscape::platform::sysinfo {

namespace {

// A last line without a newline is kept, and a trailing newline adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Runs of spaces or tabs count as one separator, and leading or trailing blanks add no empty
// words.
std::vector<std::string_view> split_blanks(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// The whole text must be a number: "12a" fails because parsing stops at "a", and a value out of
// range for Number fails too.
template <typename Number>
std::optional<Number> to_number(std::string_view text) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}


}  // namespace

std::map<int, CpuCounters> parse_proc_stat_cpus(std::string_view text) {
  std::map<int, CpuCounters> cpus;
  for (auto line : split_lines(text)) {
    auto words = split_blanks(line);
    // The name plus at least four counters are needed. The bare "cpu" line is the aggregate and is
    // skipped; names like "cpux" fail the number check.
    if (words.size() < 5 || !words[0].starts_with("cpu") || words[0].size() == 3) continue;
    auto index = to_number<int>(words[0].substr(3));
    if (!index) continue;
    // user nice system idle iowait irq softirq steal guest guest_nice
    std::uint64_t fields[8] = {};
    bool ok = true;
    // Reads up to eight counters, user through steal; missing ones stay 0, and guest and
    // guest_nice are never read.
    for (std::size_t i = 0; i < 8 && i + 1 < words.size(); ++i) {
      auto value = to_number<std::uint64_t>(words[i + 1]);
      if (!value) {
        ok = false;
        break;
      }
      fields[i] = *value;
    }
    if (!ok) continue;
    CpuCounters counters;
    // Counters 100 0 50 700 50 0 0 0 give idle 750 and total 900.
    counters.idle = fields[3] + fields[4];
    for (auto field : fields) counters.total += field;
    cpus[*index] = counters;
  }
  return cpus;
}

std::optional<std::uint64_t> parse_proc_stat_boot_time(std::string_view text) {
  for (auto line : split_lines(text)) {
    auto words = split_blanks(line);
    // Only a two-word line counts; an unparsable btime gives nullopt at once, without searching
    // further.
    if (words.size() == 2 && words[0] == "btime") return to_number<std::uint64_t>(words[1]);
  }
  return std::nullopt;
}

std::optional<float> usage_between(const CpuCounters& earlier, const CpuCounters& later) {
  // Earlier {idle 750, total 900} and later {idle 800, total 1000} give an idle share of 50/100,
  // so usage is 50. Equal totals would divide by zero.
  if (later.total <= earlier.total || later.idle < earlier.idle) return std::nullopt;
  double idle_percent = static_cast<double>(later.idle - earlier.idle) /
                        static_cast<double>(later.total - earlier.total) * 100.0;
  return 100.0f - static_cast<float>(idle_percent);
}

MemoryInfo parse_meminfo(std::string_view text) {
  std::map<std::string_view, std::uint64_t> kib;
  for (auto line : split_lines(text)) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    auto words = split_blanks(line.substr(colon + 1));
    if (words.empty()) continue;
    // Only the first word after the colon is kept: "MemTotal: 16384 kB" stores 16384, which
    // bytes() turns into 16777216.
    if (auto value = to_number<std::uint64_t>(words[0])) kib[line.substr(0, colon)] = *value;
  }
  auto bytes = [&](std::string_view key) { return kib.contains(key) ? kib[key] * 1024 : 0; };
  MemoryInfo memory;
  memory.total_memory = bytes("MemTotal");
  memory.free_memory = bytes("MemFree");
  // Older kernels lack MemAvailable: free memory is the closest they offer.
  memory.available_memory = kib.contains("MemAvailable") ? bytes("MemAvailable") : memory.free_memory;
  // The result is clamped at 0, so an available figure above the total cannot wrap the unsigned
  // subtraction.
  memory.used_memory = memory.total_memory > memory.available_memory
                           ? memory.total_memory - memory.available_memory
                           : 0;
  memory.total_swap = bytes("SwapTotal");
  memory.free_swap = bytes("SwapFree");
  memory.used_swap = memory.total_swap > memory.free_swap ? memory.total_swap - memory.free_swap : 0;
  return memory;
}

std::map<int, ProcessorInfo> parse_cpuinfo(std::string_view text) {
  std::map<int, ProcessorInfo> processors;
  // current points at the entry of the latest "processor" line. Lines before the first one, or
  // after one whose number failed, are ignored; std::map keeps the pointer valid across later
  // inserts.
  ProcessorInfo* current = nullptr;
  for (auto line : split_lines(text)) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    auto key = ascii::trim_blanks(line.substr(0, colon));
    auto value = ascii::trim_blanks(line.substr(colon + 1));
    if (key == "processor") {
      auto index = to_number<int>(value);
      current = index ? &processors[*index] : nullptr;
      if (current) current->name = "cpu" + std::to_string(*index);
    } else if (!current) {
      continue;
    } else if (key == "vendor_id") {
      current->vendor = value;
    } else if (key == "model name") {
      current->brand = value;
    } else if (key == "cpu MHz") {
      // Only the whole-MHz part is kept: "2400.9" gives 2400, and a value without a dot parses
      // whole.
      auto dot = value.find('.');
      if (auto mhz = to_number<std::uint64_t>(value.substr(0, dot))) current->frequency_mhz = *mhz;
    }
  }
  return processors;
}

bool parse_process_stat(std::string_view text, long ticks_per_second, std::uint64_t boot_time_s,
                        std::uint64_t page_size, ProcessInfo& process) {
  // The name sits in parentheses and may itself hold blanks and parentheses:
  // it runs from the first "(" to the last ")".
  auto open = text.find('(');
  auto close = text.rfind(')');
  // For "12 (a) b) S 1 …" the name is "a) b".
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
  auto pid = to_number<std::int64_t>(ascii::trim_blanks(text.substr(0, open)));
  if (!pid) return false;
  process.pid = *pid;
  process.name = text.substr(open + 1, close - open - 1);
  auto fields = split_blanks(ascii::trim_blanks(text.substr(close + 1)));
  // fields[0] is the state (the third field of the line).
  if (fields.size() < 22 || fields[0].size() != 1) return false;
  auto number = [&](std::size_t i) { return to_number<std::uint64_t>(fields[i]).value_or(0); };
  process.state = fields[0][0];
  process.parent_pid = to_number<std::int64_t>(fields[1]).value_or(0);
  // Fields 11 and 12 are utime and stime in ticks: 250 ticks at 100 per second give 2500 ms.
  std::uint64_t ticks = number(11) + number(12);
  // A non-positive tick rate leaves both times at 0 rather than dividing by zero.
  if (ticks_per_second > 0) {
    auto per_second = static_cast<std::uint64_t>(ticks_per_second);
    process.cpu_time_ms = ticks * 1000 / per_second;
    // starttime counts ticks since boot: boot at 1000 s plus 50000 ticks at 100 per second gives
    // 1500 s.
    process.start_time_s = boot_time_s + number(19) / per_second;
  }
  process.thread_count = number(17);
  process.virtual_bytes = number(20);
  process.resident_bytes = number(21) * page_size;
  return true;
}

void parse_process_status(std::string_view text, ProcessInfo& process) {
  for (auto line : split_lines(text)) {
    // Only the first, real id on each line is kept; an unparsable id becomes 0.
    bool uid = line.starts_with("Uid:");
    if (!uid && !line.starts_with("Gid:")) continue;
    auto words = split_blanks(line.substr(4));
    if (words.empty()) continue;
    auto id = to_number<std::uint64_t>(words[0]).value_or(0);
    (uid ? process.user_id : process.group_id) = id;
  }
}

// A trailing NUL adds no empty argument, and empty text gives an empty list.
std::vector<std::string> parse_command_line(std::string_view text) {
  std::vector<std::string> arguments;
  while (!text.empty()) {
    auto end = text.find('\0');
    arguments.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return arguments;
}

}  // namespace velloscape::platform::sysinfo
