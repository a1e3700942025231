#include "shell/run_app.hpp"

#include "gate/session_tokens.hpp"
#include "platform/descriptors.hpp"
#include "platform/fatal.hpp"
#include "platform/sysinfo/system_info.hpp"
#include "platform/webview/shell.hpp"
#include "proxy/proxy_port.hpp"
#include "proxy/server.hpp"
#include "shell/app_context.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch_command.hpp"
#include "shell/facilities.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>

namespace velloscape::shell {

namespace {

constexpr const char* webview_arguments_variable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
constexpr const char* webview_arguments = "--disable-features=AudioServiceOutOfProcess";

std::string os_error(int code) { return fmt::format("{} (os error {})", std::strerror(code), code); }

// The loopback listener the video proxy serves on: 127.0.0.1, a port the system
// chooses, backlog 128, not inherited by programs we start.
int bind_proxy_listener() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  if (int failed = ::getaddrinfo("127.0.0.1", "0", &hints, &addresses); failed != 0) {
    platform::fatal(fmt::format("failed to bind the proxy listener on 127.0.0.1:0: {}", gai_strerror(failed)));
  }
  int listener = -1;
  int last_error = 0;
  for (addrinfo* address = addresses; address && listener < 0; address = address->ai_next) {
    int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
    if (fd < 0) {
      last_error = errno;
      continue;
    }
    if (::bind(fd, address->ai_addr, address->ai_addrlen) != 0 || ::listen(fd, 128) != 0) {
      last_error = errno;
      ::close(fd);
      continue;
    }
    listener = fd;
  }
  ::freeaddrinfo(addresses);
  if (listener < 0) {
    platform::fatal(fmt::format("failed to bind the proxy listener on 127.0.0.1:0: {}", os_error(last_error)));
  }
  int flags = ::fcntl(listener, F_GETFL);
  if (flags < 0 || ::fcntl(listener, F_SETFL, flags | O_NONBLOCK) != 0) {
    platform::fatal(fmt::format("failed to make the proxy listener non-blocking: {}", os_error(errno)));
  }
  return listener;
}

std::uint16_t local_port(int listener) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    platform::fatal(fmt::format("failed to read the proxy listener's address: {}", os_error(errno)));
  }
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  platform::fatal("failed to read the proxy listener's address: unknown address family");
}

// The configuration is built on a thread of its own with an 8 MiB stack.
platform::webview::AppConfig build_context_on_thread() {
  struct Job {
    platform::webview::AppConfig context;
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8388608);
  pthread_t thread;
  int failed = ::pthread_create(
      &thread, &attributes,
      +[](void* data) -> void* {
        ::pthread_setname_np(::pthread_self(), "app-context");
        static_cast<Job*>(data)->context = build_app_context();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (failed != 0) platform::fatal(fmt::format("unable to create thread with 8MiB stack: {}", os_error(failed)));
  ::pthread_join(thread, nullptr);
  return std::move(job.context);
}

// The process's arguments as the system split them, the program's path first.
std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

}  // namespace

void run_app() {
  // Started with descriptors 0 to 2 closed, the listener and the X connection
  // would take those numbers and a report meant for standard error would end up
  // in the X stream: fill them before anything else opens a descriptor.
  platform::ensure_standard_descriptors_open();
  // A closed standard output or a peer that went away is an error to handle
  // where it happens, never a reason to end the process.
  ::signal(SIGPIPE, SIG_IGN);
  if (::setenv(webview_arguments_variable, webview_arguments, 1) != 0) {
    platform::fatal(fmt::format("failed to set {}={}: {}", webview_arguments_variable, webview_arguments,
                                os_error(errno)));
  }
  int listener = bind_proxy_listener();
  proxy::ProxyPort port{local_port(listener)};

  platform::webview::Builder builder;
  register_facilities(builder);
  builder.manage(std::make_unique<proxy::ProxyPort>(port));
  auto state = std::make_unique<AppState>();
  state->system_info = platform::sysinfo::SystemInfo::full_snapshot();
  builder.manage(std::move(state));
  builder.command_handler(dispatch_command);
  builder.setup([listener](platform::webview::App&) { proxy::start_proxy_server(listener); });

  platform::webview::AppConfig context = build_context_on_thread();
  builder.run(std::move(context), process_arguments());
}

}  // namespace velloscape::shell
