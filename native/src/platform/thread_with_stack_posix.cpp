/*
 * Runs a callable on a new POSIX thread whose stack size is set through thread attributes, then
 * joins it, so the call blocks until the work is done. The Job lives on the caller's stack;
 * joining before returning keeps it valid for the whole thread.
 */
#include "platform/thread_with_stack.hpp"

#include "platform/os_error.hpp"

#include <pthread.h>

namespace velloscape::platform {

namespace {

struct Job {
  std::string name;
  std::function<void()> work;
};

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_size, const std::string& name,
                                                          std::function<void()> work) {
  Job job{name.substr(0, 15), std::move(work)};  // names are at most 15 bytes
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread;
  // The unary plus turns the captureless lambda into the plain function pointer pthread_create
  // takes.
  int failed = ::pthread_create(
      &thread, &attributes,
      +[](void* data) -> void* {
        auto* job = static_cast<Job*>(data);
        ::pthread_setname_np(::pthread_self(), job->name.c_str());
        job->work();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  // pthread_create returns its error code directly rather than through errno. On failure no thread
  // exists, so there is nothing to join.
  if (failed != 0) return std::unexpected(os_error_text(failed));
  ::pthread_join(thread, nullptr);
  return {};
}

}  // namespace velloscape::platform
