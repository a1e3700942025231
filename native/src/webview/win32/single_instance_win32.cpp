// Windows form of the hand-off channel: the named mutex "<identifier>-sim"
// decides which launch is first; the first keeps a hidden receiver window of
// class "<identifier>-sic", titled "<identifier>-siw", to which a later launch
// sends its hand-off text with WM_COPYDATA. The names carry no namespace
// prefix, so they are local to the logon session.

#include "webview/win32/facility_forms.hpp"

#include "platform/utf16_win32.hpp"

#include <windows.h>

namespace velloscape::webview::win32 {

namespace {

// Held in the receiver window's user data from WM_CREATE until WM_DESTROY.
struct CreationRecord {
  InstanceChannel::Receiver receiver;
};

LRESULT CALLBACK receiver_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      ::SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      return 0;
    }
    case WM_DESTROY: {
      delete reinterpret_cast<CreationRecord*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return 0;
    }
    case WM_COPYDATA: {
      auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      if (data->dwData != handoff_tag) return 1;
      auto* record = reinterpret_cast<CreationRecord*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
      if (record && record->receiver && data->lpData) {
        record->receiver(std::string_view(static_cast<const char*>(data->lpData), data->cbData));
      }
      return 1;
    }
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

struct ChannelState {
  std::string identifier;
  HANDLE mutex = nullptr;
  HWND window = nullptr;
};

// The named mutex and the hidden receiver window.
class ReceiverWindowChannel final : public InstanceChannel {
 public:
  explicit ReceiverWindowChannel(std::string identifier) {
    state_.identifier = std::move(identifier);
  }
  ~ReceiverWindowChannel() override { release(); }
  ReceiverWindowChannel(const ReceiverWindowChannel&) = delete;
  ReceiverWindowChannel& operator=(const ReceiverWindowChannel&) = delete;

  Outcome start(std::string_view handoff_text, Receiver receiver) override {
    std::wstring mutex_name = platform::to_utf16(state_.identifier + "-sim");
    std::wstring class_name = platform::to_utf16(state_.identifier + "-sic");
    std::wstring window_title = platform::to_utf16(state_.identifier + "-siw");

    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, mutex_name.c_str());
    if (mutex && ::GetLastError() == ERROR_ALREADY_EXISTS) {
      ::CloseHandle(mutex);
      HWND target = ::FindWindowW(class_name.c_str(), window_title.c_str());
      if (!target) return Outcome::no_receiver;
      std::string text(handoff_text);  // with its terminating NUL
      COPYDATASTRUCT data{};
      data.dwData = handoff_tag;
      data.cbData = static_cast<DWORD>(text.size() + 1);
      data.lpData = text.data();
      // Returns once the running instance has handled the hand-off.
      ::SendMessageW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
      return Outcome::handed_off;
    }

    // First instance (also when the mutex could not be made for another reason).
    state_.mutex = mutex;
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = receiver_procedure;
    window_class.hInstance = module;
    window_class.lpszClassName = class_name.c_str();
    ::RegisterClassExW(&window_class);
    auto* record = new CreationRecord{std::move(receiver)};
    HWND window = ::CreateWindowExW(
        WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT, class_name.c_str(),
        window_title.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr, module, record);
    if (!window) {
      // Later launches find no receiver and run beside this one.
      delete record;
      return Outcome::first_instance;
    }
    ::SetWindowLongPtrW(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    state_.window = window;
    return Outcome::first_instance;
  }

  void release() override {
    if (state_.window) ::DestroyWindow(state_.window);
    state_.window = nullptr;
    if (state_.mutex) {
      ::ReleaseMutex(state_.mutex);
      ::CloseHandle(state_.mutex);
    }
    state_.mutex = nullptr;
  }

 private:
  ChannelState state_;
};

}  // namespace

std::unique_ptr<InstanceChannel> make_instance_channel(std::string identifier) {
  return std::make_unique<ReceiverWindowChannel>(std::move(identifier));
}

}  // namespace velloscape::webview::win32
