// Waiting for a program against a deadline without holding a run-time thread:
// the blocking wait runs on the blocking pool and hands its result over through
// a channel; the awaiting coroutine races that channel against a timer.
#include "platform/process/process.hpp"
#include "platform/runtime/runtime.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace velloscape::platform::process {

namespace asio = boost::asio;

namespace {

using Channel = asio::experimental::concurrent_channel<void(boost::system::error_code, Output)>;

// Runs the blocking wait on the pool and hands the output over through a
// channel shared with the pool's task, which may outlive the awaiting side.
std::shared_ptr<Channel> wait_in_background(asio::any_io_executor executor, std::shared_ptr<RunningProgram> program) {
  auto channel = std::make_shared<Channel>(executor, 1);
  asio::post(runtime::blocking_pool(), [program = std::move(program), channel] {
    Output output = program->wait();
    channel->try_send(boost::system::error_code{}, std::move(output));
  });
  return channel;
}

}  // namespace

asio::awaitable<Output> wait_on_pool(std::shared_ptr<RunningProgram> program) {
  auto channel = wait_in_background(co_await asio::this_coro::executor, std::move(program));
  co_return co_await channel->async_receive(asio::use_awaitable);
}

asio::awaitable<std::optional<Output>> wait_until(std::shared_ptr<RunningProgram> program,
                                                  std::chrono::steady_clock::time_point deadline) {
  using namespace asio::experimental::awaitable_operators;
  auto executor = co_await asio::this_coro::executor;
  auto channel = wait_in_background(executor, program);
  asio::steady_timer timer(executor, deadline);
  auto winner = co_await (channel->async_receive(asio::use_awaitable) || timer.async_wait(asio::use_awaitable));
  if (winner.index() == 0) co_return std::move(std::get<0>(winner));

  // The deadline came first: end the program; the pool's wait then returns and
  // reaps it, and its result goes nowhere.
  program->end();
  co_return std::nullopt;
}

std::expected<Output, StartError> run_and_capture(const std::string& program,
                                                  const std::vector<std::string>& args) {
  auto started = RunningProgram::start(program, args);
  if (!started) return std::unexpected(started.error());
  return (*started)->wait();
}

}  // namespace velloscape::platform::process
