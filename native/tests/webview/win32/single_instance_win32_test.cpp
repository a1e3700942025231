// The Windows hand-off between launches under Wine: the named mutex, the
// hidden receiver window and WM_COPYDATA, with a later launch that is a real
// second process.
#include "webview/single_instance.hpp"
#include "webview/win32/facility_forms.hpp"

#include "platform/process/process.hpp"
#include "platform/utf16_win32.hpp"
#include "support/helper_program_windows.hpp"
#include "webview/fake_app.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>

namespace velloscape::webview::win32 {
namespace {

using test::FakeApp;

// Runs a later launch (test_helper later-launch) while this thread keeps
// dispatching window messages, as the running instance's main loop does; its
// exit code, or -1.
int run_later_launch(const std::string& identifier, std::vector<std::string> arguments) {
  std::vector<std::string> args{"later-launch", identifier};
  args.insert(args.end(), arguments.begin(), arguments.end());
  auto later = std::async(std::launch::async, [&] {
    return platform::process::run_and_capture(test::helper_program(), args);
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (later.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    if (std::chrono::steady_clock::now() > deadline) return -1;
  }
  auto output = later.get();
  return output ? static_cast<int>(output->exit_code) : -1;
}

std::string unique_identifier() {
  return "com.example.test" + std::to_string(std::random_device{}() % 1000000);
}

class SingleInstanceWindows : public testing::Test {
 protected:
  void SetUp() override {
    identifier = unique_identifier();
    first.app_context.identifier = identifier;
    first.instance_channels = make_instance_channel;
    first.args = {"C:\\first.exe"};
  }
  std::string identifier;
  FakeApp first;
};

TEST_F(SingleInstanceWindows, LaterLaunchHandsOffAndExitsZero) {
  std::vector<std::string> received;
  std::string folder;
  SingleInstanceFacility facility([&](App& app, const auto& arguments, const auto& working) {
    received = arguments;
    folder = working;
    app.focus_main_window();
  });
  facility.setup(first);
  // The receiver: class "<identifier>-sic", title "<identifier>-siw", hidden.
  HWND receiver = ::FindWindowW(platform::to_utf16(identifier + "-sic").c_str(),
                                platform::to_utf16(identifier + "-siw").c_str());
  ASSERT_NE(receiver, nullptr);
  LONG_PTR extended = ::GetWindowLongPtrW(receiver, GWL_EXSTYLE);
  EXPECT_TRUE(extended & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(extended & WS_EX_NOACTIVATE);

  EXPECT_EQ(run_later_launch(identifier, {"velloscape://a|b", "\u00e9t\u00e9"}), 0);
  EXPECT_EQ(first.focus_requests, 1);
  // The program's path, then the arguments; a "|" splits as a separator does.
  ASSERT_EQ(received.size(), 4u);
  EXPECT_TRUE(received[0].ends_with("test_helper.exe")) << received[0];
  EXPECT_EQ(std::vector<std::string>(received.begin() + 1, received.end()),
            (std::vector<std::string>{"velloscape://a", "b", "\u00e9t\u00e9"}));
  EXPECT_FALSE(folder.empty());

  // On exit the mutex is released and the window gone: the next launch is first.
  first.run_exit_actions();
  EXPECT_EQ(::FindWindowW(platform::to_utf16(identifier + "-sic").c_str(), nullptr), nullptr);
  EXPECT_EQ(run_later_launch(identifier, {}), 100);
}

TEST_F(SingleInstanceWindows, MutexWithoutReceiverLetsTheLaterLaunchRun) {
  // Another instance holds the mutex but has no receiver window.
  HANDLE mutex = ::CreateMutexW(nullptr, TRUE, platform::to_utf16(identifier + "-sim").c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(run_later_launch(identifier, {}), 100);
  ::CloseHandle(mutex);
}

TEST_F(SingleInstanceWindows, MessageWithAnotherTagIsAnsweredAndIgnored) {
  SingleInstanceFacility facility;
  facility.setup(first);
  HWND receiver = ::FindWindowW(platform::to_utf16(identifier + "-sic").c_str(),
                                platform::to_utf16(identifier + "-siw").c_str());
  ASSERT_NE(receiver, nullptr);
  char text[] = "C:\\|C:\\later.exe";
  COPYDATASTRUCT data{0x607, sizeof text, text};
  EXPECT_EQ(::SendMessageW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 1);
  EXPECT_EQ(first.focus_requests, 0);
  // The program's tag reaches the callback, even without a NUL inside the data.
  COPYDATASTRUCT tagged{0x606, sizeof text - 1, text};
  EXPECT_EQ(::SendMessageW(receiver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&tagged)), 1);
  EXPECT_EQ(first.focus_requests, 1);
  first.run_exit_actions();
}

}  // namespace
}  // namespace velloscape::webview::win32
