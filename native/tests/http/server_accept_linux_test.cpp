// Accept failures: the serving loop logs "accept error: " and pauses a second
// instead of spinning. Runs out of descriptors in a child copy of this test
// program, so the parent's descriptors stay untouched.
#include "platform/http/server.hpp"
#include "platform/log/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/child_entry.hpp"
#include "support/nginx_server.hpp"
#include "support/sanitizers.hpp"
#include "support/wait_until.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace velloscape::test {
namespace {

namespace asio = boost::asio;
namespace http = platform::http;

class NoAnswers final : public http::Handler {
 public:
  asio::awaitable<http::ServerResponse> handle(http::ServerRequest) override {
    http::ServerResponse response;
    response.body = std::string();
    co_return response;
  }
};

class FileSink final : public platform::log::Sink {
 public:
  explicit FileSink(const std::string& path) : out_(path) {}
  void write(platform::log::Level level, std::string_view target, std::string_view message) override {
    out_ << platform::log::level_name(level) << " " << target << " " << message << std::endl;
  }

 private:
  std::ofstream out_;
};

int highest_open_descriptor() {
  int highest = 0;
  if (DIR* folder = ::opendir("/proc/self/fd")) {
    while (dirent* entry = ::readdir(folder)) highest = std::max(highest, std::atoi(entry->d_name));
    ::closedir(folder);
  }
  return highest;
}

// The child's part: serve with every descriptor taken, until the test ends it.
VELLOSCAPE_CHILD_ENTRY(accept_without_descriptors) {
  const char* folder = std::getenv("VELLOSCAPE_ACCEPT_CHILD");
  if (!folder) return;
  static FileSink sink(std::string(folder) + "/log");
  platform::log::install_sink(&sink);
  auto& io = platform::runtime::shared();
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  int port = acceptor.local_endpoint().port();
  // The parent connects once it reads the port; nothing accepts before the
  // serving loop starts below.
  {
    std::ofstream(std::string(folder) + "/port.tmp") << port;
  }
  std::rename((std::string(folder) + "/port.tmp").c_str(), (std::string(folder) + "/port").c_str());
  // Take every descriptor there is before the first accept.
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(highest_open_descriptor() + 1);
  ::setrlimit(RLIMIT_NOFILE, &limit);
  while (::dup(STDERR_FILENO) >= 0) {
  }
  http::ServerOptions options;
  options.log_target = "accept-test";
  asio::co_spawn(io, http::serve(std::move(acceptor), std::make_shared<NoAnswers>(), options), asio::detached);
  for (;;) ::pause();
}

// The records the child has logged so far, whole lines only.
std::vector<std::string> records_in(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::vector<std::string> records;
  for (std::string line; std::getline(in, line) && !in.eof();) records.push_back(line);
  return records;
}

TEST(ServerAccept, FailureIsLoggedAndPausedNotRetriedAtOnce) {
  VELLOSCAPE_SKIP_UNDER_SANITIZER_WITHOUT_DESCRIPTORS();
  TempFolder folder;
  std::string variable = "VELLOSCAPE_ACCEPT_CHILD=" + folder.path().string();
  std::vector<char*> environment;
  for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
  environment.push_back(variable.data());
  environment.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string entry = child_argument("accept_without_descriptors");
  char* argv[] = {self.data(), entry.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environment.data()), 0);

  auto port_file = folder.path() / "port";
  wait_until([&] { return std::filesystem::exists(port_file); });
  int port = 0;
  std::ifstream(port_file) >> port;
  ASSERT_GT(port, 0);
  // One connection waits in the backlog; every accept of it fails.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The accept failed, and after the pause failed again.
  const auto log = folder.path() / "log";
  EXPECT_TRUE(wait_until([&] { return records_in(log).size() >= 2; }));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(fd);

  const auto records = records_in(log);
  for (const auto& record : records)
    EXPECT_EQ(record, "ERROR accept-test accept error: Too many open files");
  // One record per pause: a loop that retried at once would have logged
  // thousands by the time the test saw the second.
  EXPECT_GE(records.size(), 2u);
  EXPECT_LT(records.size(), 10u);
}

}  // namespace
}  // namespace velloscape::test
