#include "platform/runtime/runtime.hpp"

#include <boost/asio/executor_work_guard.hpp>

#include <algorithm>
#include <thread>

namespace velloscape::platform::runtime {

namespace {

unsigned logical_processors() { return std::max(1u, std::thread::hardware_concurrency()); }

struct SharedRuntime {
  asio::io_context context{static_cast<int>(logical_processors())};
  asio::executor_work_guard<asio::io_context::executor_type> keep_running =
      asio::make_work_guard(context);

  SharedRuntime() {
    // The threads are detached: the process ends without waiting for them.
    for (unsigned i = 0; i < logical_processors(); ++i) {
      std::thread([this] { context.run(); }).detach();
    }
  }
};

}  // namespace

asio::io_context& shared() {
  // Never destroyed: worker threads may still run while static destructors would.
  static auto* runtime = new SharedRuntime();
  return runtime->context;
}

asio::thread_pool& blocking_pool() {
  static auto* pool = new asio::thread_pool(std::max(4u, logical_processors()));
  return *pool;
}

}  // namespace velloscape::platform::runtime
