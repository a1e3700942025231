// Starting programs on Linux with posix_spawn: no shell, every descriptor but the
// three standard ones closed in the child, standard input from /dev/null.
#include "platform/descriptors.hpp"
#include "platform/file_descriptor.hpp"
#include "platform/process/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

extern char** environ;

namespace velloscape::platform::process {

namespace {

using Descriptor = platform::FileDescriptor;

bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

StartError start_error(int code, const std::string& program) {
  // A bare name is looked up on PATH; not finding it there gets its own words.
  if (code == ENOENT && program.find('/') == std::string::npos) return {code, "program not found"};
  return {code, os_error_text(code)};
}

class SpawnAttributes {
 public:
  explicit SpawnAttributes(bool own_group) {
    ::posix_spawnattr_init(&attr_);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // Its own process group, so that ending it also ends what it started (a
    // script's children would otherwise keep the output pipes open).
    if (own_group) {
      flags |= POSIX_SPAWN_SETPGROUP;
      ::posix_spawnattr_setpgroup(&attr_, 0);
    }
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attr_, &none);
    // Signals this process ignores (SIGPIPE) must not stay ignored in the child.
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    ::posix_spawnattr_setsigdefault(&attr_, &all);
    ::posix_spawnattr_setflags(&attr_, flags);
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attr_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Starts the program; -1 and the error on failure. `out`/`err` < 0 keep ours.
std::expected<pid_t, StartError> spawn(const std::string& program, const std::vector<std::string>& args,
                                       int out, int err, bool own_group) {
  if (has_nul(program)) return std::unexpected(StartError{0, "nul byte found in provided data"});
  for (const auto& arg : args) {
    if (has_nul(arg)) return std::unexpected(StartError{0, "nul byte found in provided data"});
  }
  ensure_standard_descriptors_open();

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  FileActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  if (out >= 0) ::posix_spawn_file_actions_adddup2(actions.get(), out, 1);
  if (err >= 0) ::posix_spawn_file_actions_adddup2(actions.get(), err, 2);
  // Nothing of ours but the three standard descriptors reaches the program, even
  // descriptors that a library opened without close-on-exec.
  ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
  SpawnAttributes attributes(own_group);

  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  if (rc != 0) return std::unexpected(start_error(rc, program));
  return pid;
}

std::uint32_t exit_code_of(int status) {
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return 255u;
}

void reap_in_background(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

struct RunningProgram::Impl {
  pid_t pid = -1;
  Descriptor out;
  Descriptor err;
  std::mutex mutex;  // guards `reaped`: the pid is only signalled while it is ours
  bool reaped = false;
};

RunningProgram::RunningProgram(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::expected<std::shared_ptr<RunningProgram>, StartError> RunningProgram::start(
    const std::string& program, const std::vector<std::string>& args) {
  std::array<int, 2> out_pipe{-1, -1};
  std::array<int, 2> err_pipe{-1, -1};
  if (::pipe2(out_pipe.data(), O_CLOEXEC) != 0) return std::unexpected(StartError{errno, os_error_text(errno)});
  Descriptor out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe.data(), O_CLOEXEC) != 0) return std::unexpected(StartError{errno, os_error_text(errno)});
  Descriptor err_read(err_pipe[0]), err_write(err_pipe[1]);

  auto pid = spawn(program, args, out_write.get(), err_write.get(), true);
  if (!pid) return std::unexpected(pid.error());

  auto impl = std::make_unique<Impl>();
  impl->pid = *pid;
  impl->out = std::move(out_read);
  impl->err = std::move(err_read);
  return std::shared_ptr<RunningProgram>(new RunningProgram(std::move(impl)));
}

RunningProgram::~RunningProgram() {
  if (!impl_) return;
  std::lock_guard lock(impl_->mutex);
  if (!impl_->reaped) {
    ::kill(-impl_->pid, SIGKILL);
    reap_in_background(impl_->pid);
    impl_->reaped = true;
  }
}

long RunningProgram::id() const { return impl_->pid; }

Output RunningProgram::wait() {
  Output output;
  // Read both pipes at once: a program that fills one while we block on the
  // other would otherwise never end.
  std::array<pollfd, 2> fds{pollfd{impl_->out.get(), POLLIN, 0}, pollfd{impl_->err.get(), POLLIN, 0}};
  std::array<std::string*, 2> sinks{&output.standard_output, &output.standard_error};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    int ready = ::poll(fds.data(), fds.size(), -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  impl_->out.reset();
  impl_->err.reset();

  // Wait for the end without reaping, so that `end` never signals a pid that is
  // no longer ours; then reap under the lock.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(impl_->pid), &info, WEXITED | WNOWAIT) == -1 && errno == EINTR) {
  }
  std::lock_guard lock(impl_->mutex);
  int status = 0;
  pid_t done = -1;
  while ((done = ::waitpid(impl_->pid, &status, 0)) == -1 && errno == EINTR) {
  }
  impl_->reaped = true;
  output.exit_code = done == impl_->pid ? exit_code_of(status) : 255u;
  return output;
}

void RunningProgram::end() {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->reaped) ::kill(-impl_->pid, SIGKILL);
}

std::expected<void, StartError> spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  auto pid = spawn(program, args, -1, -1, false);
  if (!pid) return std::unexpected(pid.error());
  reap_in_background(*pid);
  return {};
}

std::expected<std::uint32_t, StartError> run_and_wait(const std::string& program,
                                                      const std::vector<std::string>& args) {
  auto pid = spawn(program, args, -1, -1, false);
  if (!pid) return std::unexpected(pid.error());
  int status = 0;
  pid_t done = -1;
  while ((done = ::waitpid(*pid, &status, 0)) == -1 && errno == EINTR) {
  }
  return done == *pid ? exit_code_of(status) : 255u;
}

}  // namespace velloscape::platform::process
