#include "support/nginx_process.hpp"

#include "support/unix_bridge_windows.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <fstream>
#include <thread>

namespace velloscape::test {

namespace fs = std::filesystem;

std::string server_path(const fs::path& path) { return unix_path(path); }

std::string server_text(const std::string& text) { return with_unix_paths(text); }

// The machine's own nginx, started through Wine's bridge to Unix programs.
int start_nginx(const fs::path& folder) {
  start_unix_program({"nginx", "-e", unix_path(folder / "error.log"), "-p", unix_path(folder) + "/", "-c",
                      unix_path(folder / "nginx.conf")});
  return 0;
}

void stop_nginx(int, const fs::path& folder) {
  std::ifstream in(folder / "nginx.pid");
  std::string pid;
  if (!(in >> pid)) return;
  run_unix_program({"kill", pid});
  // Gone once its pid file is removed on exit.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fs::exists(folder / "nginx.pid") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace velloscape::test
