// Starting programs on Windows with CreateProcessW: no console window, standard
// input from NUL, only the handles we name inherited, and every captured run in
// a job object so that ending it also ends what it started.
#include "platform/process/command_line.hpp"
#include "platform/process/process.hpp"
#include "platform/utf16_win32.hpp"

#include <windows.h>

#include <cwctype>
#include <optional>
#include <utility>
#include <vector>
#include <mutex>
#include <thread>

namespace velloscape::platform::process {

namespace {

constexpr DWORD no_console_window = 0x08000000;  // CREATE_NO_WINDOW

// Owns one Win32 handle and closes it when destroyed or reset. Declaring the move operations
// leaves it move-only, so each handle has exactly one owner.
class Handle {
 public:
  Handle() = default;
  // Some calls fail with INVALID_HANDLE_VALUE (`CreateFileW`) and others with null
  // (`CreateJobObjectW`). Storing both as null lets one bool test check for either failure.
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset() {
    if (handle_) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// Reads `GetLastError` before anything else can overwrite it, and uses the code both as `os_code`
// and in the text.
StartError last_error() {
  DWORD code = ::GetLastError();
  return {static_cast<int>(code), os_error_text(static_cast<int>(code))};
}

// Missing paths and directories both count as "not a file", so a folder named "tool.exe" on PATH
// is passed over.
bool is_file(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring folder_of_this_program() {
  // 32768 characters is the longest extended Windows path. `GetModuleFileNameW` returns how many
  // characters it copied, and the resize trims the string to that.
  std::wstring path(32768, L'\0');
  DWORD size = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(size);
  auto slash = path.find_last_of(L"\\/");
  // With no separator the result is empty, and `resolve` skips empty folders.
  return slash == std::wstring::npos ? std::wstring{} : path.substr(0, slash);
}

// Where a bare name is looked for: this program's folder, the system folders,
// then PATH; ".exe" is added when the name has no extension. The current folder
// is not searched, so a file planted there is never started by name.
std::optional<std::wstring> resolve(const std::wstring& program) {
  // A name that holds a slash, a backslash or a drive colon (say "C:tool") is used as given, with
  // no search and no existence check.
  if (program.find_first_of(L"\\/:") != std::wstring::npos) return program;
  std::wstring name = program;
  // For example, "tool" is searched as "tool.exe", but "tool.v2" already holds a dot and is
  // searched unchanged.
  if (name.find(L'.') == std::wstring::npos) name += L".exe";

  std::vector<std::wstring> folders;
  folders.push_back(folder_of_this_program());
  wchar_t buffer[MAX_PATH];
  // `GetSystemDirectoryW` returns the length on success, or the size it would need when the buffer
  // is too small, so only 0 < n < MAX_PATH is a complete path.
  if (UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH); n > 0 && n < MAX_PATH) folders.emplace_back(buffer, n);
  if (UINT n = ::GetWindowsDirectoryW(buffer, MAX_PATH); n > 0 && n < MAX_PATH) {
    std::wstring windows(buffer, n);
    // The Windows folder's "System" subfolder is searched before the Windows folder itself.
    folders.push_back(windows + L"\\System");
    folders.push_back(windows);
  }
  // Asked with no buffer, the call reports the size including the terminating NUL. The second call
  // returns the characters copied without it, so the resize drops the terminator.
  DWORD path_size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (path_size > 0) {
    std::wstring path(path_size, L'\0');
    path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), path_size));
    std::size_t begin = 0;
    // Using <= also handles the last segment after the final ';'. For "A;;B" the segments are "A",
    // "" and "B", and the empty one is skipped; `begin` then passes `size()` and the loop ends.
    while (begin <= path.size()) {
      std::size_t end = path.find(L';', begin);
      if (end == std::wstring::npos) end = path.size();
      std::wstring folder = path.substr(begin, end - begin);
      // An entry written in quotes, such as "C:\Program Files\x" inside double quotes, is
      // unwrapped before use.
      if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') folder = folder.substr(1, folder.size() - 2);
      if (!folder.empty()) folders.push_back(folder);
      begin = end + 1;
    }
  }
  // Folders are tried in the order collected, and the first existing file wins.
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    std::wstring candidate = folder;
    // A separator is added only when the folder does not already end in one, so "C:\bin\" and
    // "C:\bin" give the same candidate.
    if (candidate.back() != L'\\' && candidate.back() != L'/') candidate += L'\\';
    candidate += name;
    if (is_file(candidate)) return candidate;
  }
  return std::nullopt;
}

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

Handle null_input() {
  // The handle is inheritable because it is later listed as the child's standard input; the share
  // flags let others keep NUL open at the same time.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return Handle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
}

// The child's process and thread handles and its id. Both handles close when a `Started` goes away
// unless they are moved out first.
struct Started {
  Handle process;
  Handle thread;
  DWORD id = 0;
};

// Starts the program with exactly the given standard handles inherited (none
// when `input` is null). Suspended when asked, so a job can take it first.
std::expected<Started, StartError> create(const std::string& program, const std::vector<std::string>& args,
                                          HANDLE input, HANDLE output, HANDLE error, bool suspended) {
  if (has_nul(program)) return std::unexpected(StartError{0, "nul byte found in provided data"});
  for (const auto& arg : args) {
    if (has_nul(arg)) return std::unexpected(StartError{0, "nul byte found in provided data"});
  }
  // The program name is resolved before the command line is built. The command line still starts
  // with the name as the caller wrote it, not with the resolved path.
  auto application = resolve(to_utf16(program));
  if (!application) return std::unexpected(StartError{ERROR_FILE_NOT_FOUND, "program not found"});
  std::wstring command_line = to_utf16(windows_command_line(program, args));

  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  std::vector<unsigned char> attribute_storage;
  HANDLE inherited[3] = {input, output, error};
  // A null input means no standard handles are set and inheritance is off altogether, which is how
  // the detached and waited starts call it.
  bool inherit = input != nullptr;
  DWORD flags = no_console_window | CREATE_UNICODE_ENVIRONMENT;
  if (suspended) flags |= CREATE_SUSPENDED;
  if (inherit) {
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = input;
    info.StartupInfo.hStdOutput = output;
    info.StartupInfo.hStdError = error;
    // Only these handles reach the program, whatever else is inheritable here.
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    // The first `InitializeProcThreadAttributeList` call, made with no list, only reports the size
    // it needs. The vector holding the list must outlive `CreateProcessW`.
    attribute_storage.resize(size);
    info.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.data());
    if (!::InitializeProcThreadAttributeList(info.lpAttributeList, 1, 0, &size)) return std::unexpected(last_error());
    // The handle list limits inheritance to these three handles. Each must itself be inheritable,
    // which the pipe write ends and NUL are.
    if (!::UpdateProcThreadAttribute(info.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                     sizeof inherited, nullptr, nullptr)) {
      ::DeleteProcThreadAttributeList(info.lpAttributeList);
      return std::unexpected(last_error());
    }
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }

  PROCESS_INFORMATION process{};
  BOOL ok = ::CreateProcessW(application->c_str(), command_line.data(), nullptr, nullptr, inherit ? TRUE : FALSE,
                             flags, nullptr, nullptr, &info.StartupInfo, &process);
  // The error is captured before `DeleteProcThreadAttributeList`, so that the cleanup cannot
  // replace the failure's code.
  StartError failure;
  if (!ok) failure = last_error();
  if (inherit) ::DeleteProcThreadAttributeList(info.lpAttributeList);
  if (!ok) return std::unexpected(failure);
  return Started{Handle(process.hProcess), Handle(process.hThread), process.dwProcessId};
}

// `ReadFile` reports end of data by returning zero bytes or by failing once every write end of the
// pipe is closed; either stops the loop.
std::string read_all(HANDLE pipe) {
  std::string text;
  char buffer[65536];
  DWORD n = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  return text;
}

}  // namespace

struct RunningProgram::Impl {
  Handle process;
  // Null when `CreateJobObjectW` failed; the program then runs outside any job, and `end` can stop
  // only the program itself.
  Handle job;
  Handle out;
  Handle err;
  DWORD id = 0;
  std::mutex mutex;
  // Set under `mutex` only after the exit code is read; from then on `end` does nothing.
  bool waited = false;
};

RunningProgram::RunningProgram(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::expected<std::shared_ptr<RunningProgram>, StartError> RunningProgram::start(
    const std::string& program, const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  // Both ends start out inheritable; the read ends are made private just below.
  if (!::CreatePipe(&out_read, &out_write, &inherit, 0)) return std::unexpected(last_error());
  Handle out_reader(out_read), out_writer(out_write);
  if (!::CreatePipe(&err_read, &err_write, &inherit, 0)) return std::unexpected(last_error());
  // `out_writer` and `err_writer` close when `start` returns. The program and whatever it started
  // then hold the only write ends, so `read_all` sees the end once they have all exited.
  Handle err_reader(err_read), err_writer(err_write);
  // Our ends stay ours.
  ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  Handle input = null_input();
  if (!input) return std::unexpected(last_error());

  // The job exists before the program does. Started suspended, the program is placed in the job
  // before it can run, so any process it starts is in the job too.
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  auto started = create(program, args, input.get(), out_write, err_write, true);
  if (!started) return std::unexpected(started.error());
  // A failed assignment is not checked; the thread is resumed either way.
  if (job) ::AssignProcessToJobObject(job.get(), started->process.get());
  ::ResumeThread(started->thread.get());

  auto impl = std::make_unique<Impl>();
  impl->process = std::move(started->process);
  impl->job = std::move(job);
  impl->out = std::move(out_reader);
  impl->err = std::move(err_reader);
  impl->id = started->id;
  return std::shared_ptr<RunningProgram>(new RunningProgram(std::move(impl)));
}

// Only a program that `wait` has not finished with is ended. Nothing waits for its exit here; the
// handles close along with `Impl`.
RunningProgram::~RunningProgram() {
  if (impl_ && !impl_->waited) end();
}

long RunningProgram::id() const { return static_cast<long>(impl_->id); }

Output RunningProgram::wait() {
  Output output;
  // Standard error on a helper thread, so that neither pipe can fill and stall the program.
  std::thread error_reader([&] { output.standard_error = read_all(impl_->err.get()); });
  output.standard_output = read_all(impl_->out.get());
  error_reader.join();
  ::WaitForSingleObject(impl_->process.get(), INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(impl_->process.get(), &code);
  output.exit_code = code;
  std::lock_guard lock(impl_->mutex);
  impl_->waited = true;
  return output;
}

void RunningProgram::end() {
  std::lock_guard lock(impl_->mutex);
  if (impl_->waited) return;
  // Terminating the job ends every process in it, including descendants that share the pipes.
  // `TerminateProcess` still ends the program itself when there is no job. A program ended this
  // way reports exit code 1.
  if (impl_->job) ::TerminateJobObject(impl_->job.get(), 1);
  ::TerminateProcess(impl_->process.get(), 1);
}

std::expected<void, StartError> spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  // No handles are inherited; the process handles are released at once.
  auto started = create(program, args, nullptr, nullptr, nullptr, false);
  if (!started) return std::unexpected(started.error());
  return {};
}

std::expected<std::uint32_t, StartError> run_and_wait(const std::string& program,
                                                      const std::vector<std::string>& args) {
  auto started = create(program, args, nullptr, nullptr, nullptr, false);
  if (!started) return std::unexpected(started.error());
  ::WaitForSingleObject(started->process.get(), INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(started->process.get(), &code);
  // The 32-bit exit code is returned unchanged; Windows has no signal mapping to apply.
  return static_cast<std::uint32_t>(code);
}

}  // namespace velloscape::platform::process
