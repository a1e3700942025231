#include "platform/ascii.hpp"
#include "platform/sysinfo/proc_text.hpp"
#include "platform/sysinfo/system_info.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <latch>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace velloscape::platform::sysinfo {

namespace {

// /proc files report a size of 0, so they are read until their end.
std::optional<std::string> read_whole(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

std::string read_link(const std::string& path) {
  char buffer[4096];
  ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
  return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

unsigned logical_processors() { return std::max(1u, std::thread::hardware_concurrency()); }

// The facility's worker pool: one thread per logical processor, created by the
// first process-list refresh and idle from then on until the process ends.
boost::asio::thread_pool& worker_pool() {
  static auto* pool = new boost::asio::thread_pool(logical_processors());
  return *pool;
}

std::vector<std::int64_t> list_process_ids() {
  std::vector<std::int64_t> pids;
  DIR* folder = ::opendir("/proc");
  if (!folder) return pids;
  while (dirent* entry = ::readdir(folder)) {
    std::string_view name = entry->d_name;
    if (name.empty() || !std::ranges::all_of(name, platform::ascii::is_digit))
      continue;
    pids.push_back(std::stoll(std::string(name)));
  }
  ::closedir(folder);
  std::sort(pids.begin(), pids.end());
  return pids;
}

// One process's details; nullopt when it ended while we looked.
std::optional<ProcessInfo> read_process(std::int64_t pid, long ticks, std::uint64_t boot_time,
                                        std::uint64_t page_size) {
  std::string base = "/proc/" + std::to_string(pid) + "/";
  auto stat = read_whole(base + "stat");
  ProcessInfo process;
  if (!stat || !parse_process_stat(*stat, ticks, boot_time, page_size, process)) return std::nullopt;
  if (auto status = read_whole(base + "status")) parse_process_status(*status, process);
  if (auto command_line = read_whole(base + "cmdline")) process.command_line = parse_command_line(*command_line);
  // Other users' processes refuse these links; their fields stay empty.
  process.executable = read_link(base + "exe");
  process.working_folder = read_link(base + "cwd");
  return process;
}

std::vector<ProcessInfo> read_processes() {
  auto pids = list_process_ids();
  long ticks = ::sysconf(_SC_CLK_TCK);
  long page = ::sysconf(_SC_PAGESIZE);
  std::uint64_t boot_time = 0;
  if (auto stat = read_whole("/proc/stat")) boot_time = parse_proc_stat_boot_time(*stat).value_or(0);

  // Spread the processes over the pool in one slice per worker; the caller waits.
  std::vector<std::optional<ProcessInfo>> found(pids.size());
  std::size_t workers = std::min<std::size_t>(logical_processors(), std::max<std::size_t>(pids.size(), 1));
  std::latch done(static_cast<std::ptrdiff_t>(workers));
  for (std::size_t w = 0; w < workers; ++w) {
    boost::asio::post(worker_pool(), [&, w] {
      for (std::size_t i = w; i < pids.size(); i += workers)
        found[i] = read_process(pids[i], ticks, boot_time, page > 0 ? static_cast<std::uint64_t>(page) : 4096);
      done.count_down();
    });
  }
  done.wait();

  std::vector<ProcessInfo> processes;
  processes.reserve(found.size());
  for (auto& process : found)
    if (process) processes.push_back(std::move(*process));
  return processes;
}

std::uint64_t sysfs_frequency_mhz(int index) {
  auto text = read_whole("/sys/devices/system/cpu/cpu" + std::to_string(index) + "/cpufreq/scaling_cur_freq");
  if (!text) return 0;
  try {
    return std::stoull(*text) / 1000;  // kHz
  } catch (...) {
    return 0;
  }
}

}  // namespace

struct SystemInfo::CpuSampler {
  std::vector<int> indices;           // processor numbers, in processor order
  std::map<int, CpuCounters> latest;  // the sample each figure was measured from
};

SystemInfo::SystemInfo() = default;
SystemInfo::~SystemInfo() = default;
SystemInfo::SystemInfo(SystemInfo&&) noexcept = default;
SystemInfo& SystemInfo::operator=(SystemInfo&&) noexcept = default;

SystemInfo SystemInfo::full_snapshot() {
  SystemInfo info;
  if (auto text = read_whole("/proc/meminfo")) info.memory_ = parse_meminfo(*text);

  // The processors are the ones /proc/stat lists (the online ones); their
  // first usage sample is taken here, so the first refresh measures from now.
  info.sampler_ = std::make_unique<CpuSampler>();
  if (auto text = read_whole("/proc/stat")) info.sampler_->latest = parse_proc_stat_cpus(*text);
  std::map<int, ProcessorInfo> details;
  if (auto text = read_whole("/proc/cpuinfo")) details = parse_cpuinfo(*text);
  for (const auto& [index, counters] : info.sampler_->latest) {
    info.sampler_->indices.push_back(index);
    ProcessorInfo processor = details.contains(index) ? details[index] : ProcessorInfo{};
    processor.name = "cpu" + std::to_string(index);
    if (auto mhz = sysfs_frequency_mhz(index)) processor.frequency_mhz = mhz;
    info.processors_.push_back(std::move(processor));
  }
  info.cpu_usage_.assign(info.processors_.size(), 0.0f);

  info.processes_ = read_processes();
  return info;
}

void SystemInfo::refresh_cpu_usage() {
  if (!sampler_) return;
  std::map<int, CpuCounters> now;
  if (auto text = read_whole("/proc/stat")) now = parse_proc_stat_cpus(*text);
  for (std::size_t i = 0; i < sampler_->indices.size(); ++i) {
    int index = sampler_->indices[i];
    auto current = now.find(index);
    if (current == now.end()) {
      // The processor's counters cannot be read (it was taken offline).
      cpu_usage_[i] = 100.0f;
      sampler_->latest.erase(index);
      continue;
    }
    auto previous = sampler_->latest.find(index);
    if (previous == sampler_->latest.end()) {
      cpu_usage_[i] = 100.0f;
      sampler_->latest[index] = current->second;
      continue;
    }
    // When no tick passed since the previous sample the figure and its baseline
    // stay, so the next refresh measures over the longer interval.
    if (auto usage = usage_between(previous->second, current->second)) {
      cpu_usage_[i] = *usage;
      previous->second = current->second;
    } else if (current->second.total < previous->second.total) {
      // Counters that went backwards start over: measure from this sample.
      previous->second = current->second;
    }
  }
}

}  // namespace velloscape::platform::sysinfo
