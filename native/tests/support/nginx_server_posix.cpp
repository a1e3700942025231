/*
 * Starts and stops the test nginx on POSIX. The forked child becomes nginx itself, with the folder
 * as its prefix and its own configuration and error log. The returned pid is what stop_nginx later
 * signals and reaps. Paths and text pass through unchanged here.
 */
#include "support/nginx_process.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velloscape::test {

std::string server_path(const std::filesystem::path& path) { return path.string(); }

std::string server_text(const std::string& text) { return text; }

int start_nginx(const std::filesystem::path& folder) {
  std::string config_path = (folder / "nginx.conf").string();
  std::string error_log = (folder / "error.log").string();
  // The trailing slash makes nginx join relative paths in the configuration onto the folder.
  std::string prefix = folder.string() + "/";
  pid_t child = ::fork();
  if (child == 0) {
    ::execlp("nginx", "nginx", "-e", error_log.c_str(), "-p", prefix.c_str(), "-c", config_path.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return child;
}

void stop_nginx(int pid, const std::filesystem::path&) {
  // A failed fork returns -1, and kill(-1) would signal every process this user may reach.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace velloscape::test
