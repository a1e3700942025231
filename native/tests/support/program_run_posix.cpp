/*
 * Runs a program through posix_spawnp, with its standard input from /dev/null and its output and
 * error each sent into a pipe. It then drains both pipes with poll until each reaches end of file,
 * and only then reaps the child. Reading both at once keeps a child that fills one pipe from
 * blocking while the other is read.
 */
#include "support/program_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

extern char** environ;

namespace velloscape::test {

ProgramResult run_program(const std::vector<std::string>& args) {
  ProgramResult result;
  int out_pipe[2];
  int err_pipe[2];
  // O_CLOEXEC keeps the pipe ends out of other children; the dup2 actions still give this child
  // plain descriptors 1 and 2.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent then closes its write ends, so each pipe reports end of file once the child has
  // closed its own.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (spawned == 0) {
    std::array<pollfd, 2> fds{{{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
      if (::poll(fds.data(), fds.size(), -1) < 0) break;
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) continue;
        ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
          // End of file or an error retires that pipe; poll skips entries with a negative
          // descriptor.
          fds[i].fd = -1;
          --open;
        }
      }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal leaves exit_code at -1.
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  }
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  return result;
}

}  // namespace velloscape::test
