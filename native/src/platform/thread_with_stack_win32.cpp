/*
 * Runs a callable on a new Win32 thread with the requested stack size and waits for it without a
 * time limit, so the call blocks until the work ends. The Job on the caller's stack stays valid
 * because the wait completes before returning. The thread names itself first when the system
 * offers SetThreadDescription.
 */
#include "platform/thread_with_stack.hpp"

#include "platform/os_error.hpp"
#include "platform/utf16_win32.hpp"

#include <windows.h>

namespace velloscape::platform {

namespace {

struct Job {
  std::wstring name;
  std::function<void()> work;
};

// Named for debuggers where the system can (Windows 10 1607 and later).
void name_this_thread(const std::wstring& name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  // The function is looked up at run time instead of linked, so the program still loads where it
  // is absent; a null result skips naming.
  auto set = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set) set(::GetCurrentThread(), name.c_str());
}

DWORD WINAPI run_job(void* data) {
  auto* job = static_cast<Job*>(data);
  name_this_thread(job->name);
  job->work();
  return 0;
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_size, const std::string& name,
                                                          std::function<void()> work) {
  Job job{to_utf16(name), std::move(work)};
  // With STACK_SIZE_PARAM_IS_A_RESERVATION, stack_size is the reserved stack size rather than the
  // initially committed size.
  HANDLE thread = ::CreateThread(nullptr, stack_size, run_job, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) {
    // GetLastError is read at once, before any other call can overwrite it.
    DWORD code = ::GetLastError();
    return std::unexpected(os_error_text(static_cast<int>(code)));
  }
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  return {};
}

}  // namespace velloscape::platform
