#include "webview/gtk/facility_forms.hpp"
#include "webview/single_instance.hpp"

#include "support/environment.hpp"
#include "support/nginx_server.hpp"
#include "support/sanitizers.hpp"
#include "webview/fake_app.hpp"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace velloscape::webview::gtk {
namespace {

using test::FakeApp;
using test::TempFolder;

// A hand-off message with the tag 0x607, which the receiver must ignore.
std::string foreign_tag_message() {
  static const char bytes[] = {0, 0, 0x06, 0x07, 0, 0, 0, 3, '/', '|', 0};
  return std::string(bytes, sizeof bytes);
}

// Sends `message` on the connected socket and runs the main loop until the
// receiver answers its one byte (or about five seconds pass).
bool answered_while_the_loop_runs(int socket, const std::string& message) {
  if (::send(socket, message.data(), message.size(), 0) != static_cast<ssize_t>(message.size()))
    return false;
  ::fcntl(socket, F_SETFL, O_NONBLOCK);
  char answer = 0;
  for (int i = 0; i < 5000; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    if (::recv(socket, &answer, 1, 0) == 1) return true;
    ::usleep(1000);
  }
  return false;
}

// Each test gets a private runtime folder so tests never reach each other.
class SingleInstance : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* value = std::getenv("XDG_RUNTIME_DIR")) saved = value;
    test::set_env("XDG_RUNTIME_DIR", runtime.path().c_str());
    first.app_context.identifier = "com.example.test";
    first.instance_channels = make_instance_channel;
    first.args = {"/usr/bin/first"};
  }

  // Forks a later launch of the facility; its exit code, or 100 when its
  // set-up returned (it carried on as a full instance). The parent keeps
  // its main loop running meanwhile, as the running instance does.
  int run_later_launch(std::vector<std::string> arguments) {
    pid_t pid = ::fork();
    if (pid == 0) {
      FakeApp later;
      later.app_context.identifier = "com.example.test";
      later.instance_channels = make_instance_channel;
      later.args = std::move(arguments);
      SingleInstanceFacility facility([](App&, const auto&, const auto&) { ::_exit(101); });
      facility.setup(later);
      ::_exit(100);
    }
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
      }
      g_main_context_iteration(nullptr, FALSE);
      ::usleep(1000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::filesystem::path socket_path() const { return runtime.path() / "com.example.test-sic"; }

  void TearDown() override {
    saved ? test::set_env("XDG_RUNTIME_DIR", saved->c_str()) : test::unset_env("XDG_RUNTIME_DIR");
  }

  std::optional<std::string> saved;
  TempFolder runtime;
  FakeApp first;
};

TEST_F(SingleInstance, LaterLaunchHandsOffAndExitsZero) {
  std::vector<std::string> received;
  std::string folder;
  SingleInstanceFacility facility([&](App& app, const auto& arguments, const auto& working) {
    received = arguments;
    folder = working;
    app.focus_main_window();
  });
  facility.setup(first);
  ASSERT_TRUE(std::filesystem::exists(socket_path()));

  EXPECT_EQ(run_later_launch({"/usr/bin/later", "velloscape://a|b"}), 0);
  EXPECT_EQ(first.focus_requests, 1);
  EXPECT_EQ(received, (std::vector<std::string>{"/usr/bin/later", "velloscape://a", "b"}));
  EXPECT_EQ(folder, std::filesystem::current_path().string());

  // On exit the lock is released and the socket removed: the next launch is first.
  first.run_exit_actions();
  EXPECT_FALSE(std::filesystem::exists(socket_path()));
  EXPECT_EQ(run_later_launch({"/usr/bin/later"}), 100);
}

// Arguments beyond what a hand-off carries must not make a second full
// instance: the launch hands off what fits and ends with 0.
TEST_F(SingleInstance, LaunchWithArgumentsPastTheLimitStillHandsOff) {
  std::vector<std::string> received;
  SingleInstanceFacility facility([&](App& app, const auto& arguments, const auto&) {
    received = arguments;
    app.focus_main_window();
  });
  facility.setup(first);
  const std::string big(400 * 1024, 'x');
  EXPECT_EQ(run_later_launch({"/usr/bin/later", big, big, big, big}), 0);
  EXPECT_EQ(first.focus_requests, 1);
  EXPECT_EQ(received, (std::vector<std::string>{"/usr/bin/later", big, big}));
  first.run_exit_actions();
}

TEST_F(SingleInstance, DefaultCallbackFocusesTheMainWindow) {
  SingleInstanceFacility facility;
  facility.setup(first);
  EXPECT_EQ(run_later_launch({"/usr/bin/later"}), 0);
  EXPECT_EQ(first.focus_requests, 1);
  first.run_exit_actions();
}

TEST_F(SingleInstance, LockWithoutReceiverLetsTheLaterLaunchRun) {
  // Another instance holds the lock but serves no socket (or died leaving one).
  int fd = ::open((runtime.path() / "com.example.test-sim").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(run_later_launch({"/usr/bin/later"}), 100);
  {
    // A socket file left behind with nobody listening changes nothing.
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path().c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(s);
  }
  EXPECT_EQ(run_later_launch({"/usr/bin/later"}), 100);
  ::close(fd);
}

TEST_F(SingleInstance, MessageWithAnotherTagIsAnsweredAndIgnored) {
  SingleInstanceFacility facility;
  facility.setup(first);
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket_path().c_str());
  ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_TRUE(answered_while_the_loop_runs(s, foreign_tag_message()));
  EXPECT_EQ(first.focus_requests, 0);
  ::close(s);
  first.run_exit_actions();
}

// Out of file descriptors, a waiting launch keeps the socket readable; the
// receiver must not spin the main loop on its failing accept. It looks again a
// second later and answers the launch once descriptors are free.
TEST_F(SingleInstance, FailingAcceptDoesNotSpinTheMainLoop) {
  VELLOSCAPE_SKIP_UNDER_SANITIZER_WITHOUT_DESCRIPTORS();
  SingleInstanceFacility facility;
  facility.setup(first);
  int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(s, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket_path().c_str());

  rlimit saved_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved_limit), 0);
  rlimit lowered = saved_limit;
  lowered.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> fillers;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
  bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  int dispatched = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until) {
    if (g_main_context_iteration(nullptr, FALSE)) ++dispatched;
    ::usleep(1000);
  }
  for (int fd : fillers) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved_limit);
  ASSERT_TRUE(connected);
  EXPECT_LE(dispatched, 10) << "the main loop kept retrying the accept";

  EXPECT_TRUE(answered_while_the_loop_runs(s, foreign_tag_message()));
  ::close(s);
  first.run_exit_actions();
}

}  // namespace
}  // namespace velloscape::webview::gtk
