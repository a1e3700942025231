// Windows form of the system-information facility: processor usage from the
// performance counters "\Processor(N)\% Idle Time" (English names, so that a
// localised system finds them too), memory from GlobalMemoryStatusEx, the
// process list from a Toolhelp snapshot.
#include "platform/sysinfo/system_info.hpp"

#include "platform/utf16_win32.hpp"

#include <windows.h>
#include <pdh.h>
#include <pdhmsg.h>
#include <powrprof.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <latch>
#include <optional>
#include <string>
#include <thread>

#ifdef _MSC_VER
#pragma comment(lib, "pdh.lib")
#pragma comment(lib, "powrprof.lib")
#endif

namespace velloscape::platform::sysinfo {

namespace {

unsigned logical_processors() {
  DWORD count = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  // GetActiveProcessorCount returns 0 on failure; hardware_concurrency may also return 0, so the
  // fallback is clamped to at least 1 and the result is never zero.
  return count > 0 ? count : std::max(1u, std::thread::hardware_concurrency());
}

boost::asio::thread_pool& worker_pool() {
  // The pool is created on first use, sized to the logical processor count, and never deleted, so
  // no pool destructor or thread join runs during static destruction at exit.
  static auto* pool = new boost::asio::thread_pool(logical_processors());
  return *pool;
}

std::uint64_t filetime_ms(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  // FILETIME counts 100-nanosecond units, so dividing by 10000 gives milliseconds: 25,000,000
  // units become 2500 ms.
  return value.QuadPart / 10000;
}

ProcessInfo read_process(const PROCESSENTRY32W& entry) {
  ProcessInfo process;
  process.pid = entry.th32ProcessID;
  process.parent_pid = entry.th32ParentProcessID;
  process.name = to_utf8(entry.szExeFile);
  process.thread_count = entry.cntThreads;
  // Toolhelp entries carry no run state, so every process is marked 'R'.
  process.state = 'R';
  // The wider access request comes first; when it is refused, the narrower one is retried so that
  // the path and times can still be read even if the memory query then fails.
  HANDLE handle = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID);
  if (!handle) handle = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
  if (!handle) return process;  // protected or gone: the Toolhelp fields are all we get
  // On input `length` is the buffer's capacity in characters; on success
  // QueryFullProcessImageNameW replaces it with the number written, without the terminating NUL.
  wchar_t path[MAX_PATH * 4];
  DWORD length = static_cast<DWORD>(std::size(path));
  if (::QueryFullProcessImageNameW(handle, 0, path, &length)) process.executable = to_utf8(std::wstring_view(path, length));
  PROCESS_MEMORY_COUNTERS_EX counters{};
  if (::GetProcessMemoryInfo(handle, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters)) {
    // The working set is reported as resident bytes and private committed bytes as virtual bytes;
    // when the call fails, both keep their defaults.
    process.resident_bytes = counters.WorkingSetSize;
    process.virtual_bytes = counters.PrivateUsage;
  }
  FILETIME created, exited, kernel, user;
  if (::GetProcessTimes(handle, &created, &exited, &kernel, &user)) {
    process.cpu_time_ms = filetime_ms(kernel) + filetime_ms(user);
    // FILETIME counts from 1601; 11644473600 s lie between 1601 and 1970.
    std::uint64_t since_1601 = filetime_ms(created) / 1000;
    // Seconds since 1601 minus the gap give Unix seconds: 13,000,000,000 becomes 1,355,526,400. A
    // creation time before 1970 clamps to 0.
    process.start_time_s = since_1601 > 11644473600ull ? since_1601 - 11644473600ull : 0;
  }
  ::CloseHandle(handle);
  return process;
}

std::vector<ProcessInfo> read_processes() {
  std::vector<PROCESSENTRY32W> entries;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  // A failed snapshot yields an empty list rather than an error.
  if (snapshot == INVALID_HANDLE_VALUE) return {};
  PROCESSENTRY32W entry{};
  // dwSize must be set before Process32FirstW. Each loop pass copies the entry the call has just
  // filled.
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
    entries.push_back(entry);
  ::CloseHandle(snapshot);

  std::vector<ProcessInfo> processes(entries.size());
  // With 8 processors and 3 entries, 3 workers run; with no entries, one worker runs and does
  // nothing, so the latch count stays positive.
  std::size_t workers = std::min<std::size_t>(logical_processors(), std::max<std::size_t>(entries.size(), 1));
  std::latch done(static_cast<std::ptrdiff_t>(workers));
  for (std::size_t w = 0; w < workers; ++w) {
    boost::asio::post(worker_pool(), [&, w] {
      // Worker w takes every workers-th index from w on: 3 workers over 7 entries give worker 0
      // indices 0, 3 and 6. Each slot is written by exactly one worker, so no lock is needed.
      for (std::size_t i = w; i < entries.size(); i += workers) processes[i] = read_process(entries[i]);
      done.count_down();
    });
  }
  // The lambdas capture the local vectors and the latch by reference, so this wait must come
  // before the function returns.
  done.wait();
  return processes;
}

// CallNtPowerInformation's per-processor record (not in the SDK headers).
struct ProcessorPowerInformation {
  // The field order and types must match the record CallNtPowerInformation writes for each
  // processor, because the buffer is filled as raw bytes.
  ULONG Number;
  ULONG MaxMhz;
  ULONG CurrentMhz;
  ULONG MhzLimit;
  ULONG MaxIdleState;
  ULONG CurrentIdleState;
};

std::string registry_text(const wchar_t* value) {
  wchar_t buffer[256];
  // RegGetValueW takes the size in bytes, not characters. On any failure, including a value too
  // long for the buffer, an empty string is returned.
  DWORD size = sizeof buffer;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", value,
                     RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return {};
  return to_utf8(buffer);
}

}  // namespace

struct SystemInfo::CpuSampler {
  PDH_HQUERY query = nullptr;
  std::vector<PDH_HCOUNTER> idle;  // one per processor, in processor order
  PDH_HCOUNTER total = nullptr;    // sampled with the others, read by nobody

  ~CpuSampler() {
    if (query) ::PdhCloseQuery(query);
  }
};

SystemInfo::SystemInfo() = default;
SystemInfo::~SystemInfo() = default;
SystemInfo::SystemInfo(SystemInfo&&) noexcept = default;
SystemInfo& SystemInfo::operator=(SystemInfo&&) noexcept = default;

SystemInfo SystemInfo::full_snapshot() {
  SystemInfo info;

  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (::GlobalMemoryStatusEx(&status)) {
    info.memory_.total_memory = status.ullTotalPhys;
    info.memory_.available_memory = status.ullAvailPhys;
    // The status gives no separate free figure, so free memory is reported as equal to available
    // memory.
    info.memory_.free_memory = status.ullAvailPhys;
    info.memory_.used_memory = status.ullTotalPhys - status.ullAvailPhys;
    // The page file total includes physical memory; swap is what lies beyond it.
    std::uint64_t page_total = status.ullTotalPageFile > status.ullTotalPhys ? status.ullTotalPageFile - status.ullTotalPhys : 0;
    std::uint64_t page_free = status.ullAvailPageFile > status.ullAvailPhys ? status.ullAvailPageFile - status.ullAvailPhys : 0;
    // With 16 GiB physical memory and a 20 GiB page-file total, swap is 4 GiB. If the total is not
    // above physical memory, swap is 0.
    info.memory_.total_swap = page_total;
    // Free swap is clamped to the total so the subtraction on the next line cannot wrap.
    info.memory_.free_swap = std::min(page_free, page_total);
    info.memory_.used_swap = page_total - info.memory_.free_swap;
  }

  unsigned count = logical_processors();
  std::vector<ProcessorPowerInformation> power(count);
  // The buffer holds one record per processor, and success is status 0; on failure no frequency is
  // set.
  bool have_power = ::CallNtPowerInformation(ProcessorInformation, nullptr, 0, power.data(),
                                             static_cast<ULONG>(power.size() * sizeof(ProcessorPowerInformation))) == 0;
  std::string vendor = registry_text(L"VendorIdentifier");
  std::string brand = registry_text(L"ProcessorNameString");

  // The sampler exists even when PdhOpenQueryW fails; then its query stays null and
  // refresh_cpu_usage skips collection.
  info.sampler_ = std::make_unique<CpuSampler>();
  bool query_open = ::PdhOpenQueryW(nullptr, 0, &info.sampler_->query) == ERROR_SUCCESS;
  for (unsigned i = 0; i < count; ++i) {
    ProcessorInfo processor;
    processor.name = "CPU " + std::to_string(i);
    processor.vendor = vendor;
    processor.brand = brand;
    if (have_power) processor.frequency_mhz = power[i].CurrentMhz;
    info.processors_.push_back(std::move(processor));
    PDH_HCOUNTER counter = nullptr;
    if (query_open) {
      std::wstring path = L"\\Processor(" + std::to_wstring(i) + L")\\% Idle Time";
      // A counter that cannot be added is stored as null rather than skipped, so idle[i] still
      // belongs to processor i.
      if (::PdhAddEnglishCounterW(info.sampler_->query, path.c_str(), 0, &counter) != ERROR_SUCCESS) counter = nullptr;
    }
    info.sampler_->idle.push_back(counter);
  }
  // This first collection is only a baseline. Each later refresh_cpu_usage collection yields the
  // rate over the time since the previous one.
  if (query_open) {
    ::PdhAddEnglishCounterW(info.sampler_->query, L"\\Processor(_Total)\\% Idle Time", 0, &info.sampler_->total);
    ::PdhCollectQueryData(info.sampler_->query);  // the first sample; rates need two
  }
  // Usage reads 0 for every processor until the first refresh.
  info.cpu_usage_.assign(count, 0.0f);

  info.processes_ = read_processes();
  return info;
}

void SystemInfo::refresh_cpu_usage() {
  if (!sampler_) return;
  // Without a query, every counter is null and each processor reads 100.
  if (sampler_->query) ::PdhCollectQueryData(sampler_->query);
  for (std::size_t i = 0; i < sampler_->idle.size(); ++i) {
    // A counter that cannot be read counts as never idle.
    double idle = 0.0;
    PDH_FMT_COUNTERVALUE value{};
    // Only valid or new data is accepted. Any other status leaves idle at 0.
    if (sampler_->idle[i] &&
        ::PdhGetFormattedCounterValue(sampler_->idle[i], PDH_FMT_DOUBLE | PDH_FMT_NOCAP100, nullptr, &value) == ERROR_SUCCESS &&
        (value.CStatus == PDH_CSTATUS_VALID_DATA || value.CStatus == PDH_CSTATUS_NEW_DATA))
      idle = value.doubleValue;
    // An idle reading of 72.5 gives 27.5 percent usage. cpu_usage_ and idle both hold one entry
    // per processor, as set up in full_snapshot.
    cpu_usage_[i] = 100.0f - static_cast<float>(idle);
  }
}

}  // namespace velloscape::platform::sysinfo
