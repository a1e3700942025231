#pragma once
// Waiting for a state, not for the clock: a test polls the state it expects
// (requests received, answers over, a file written). The limit only guards
// against a hang and is generous on purpose: a machine that stalls the test,
// or gives it a few per cent of one processor, only makes the wait longer.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <functional>
#include <thread>

namespace velloscape::test {

inline constexpr std::chrono::milliseconds state_guard = std::chrono::seconds(120);

// Polls `state` from the calling thread; false only when the guard ran out.
inline bool wait_until(const std::function<bool()>& state,
                       std::chrono::milliseconds guard = state_guard) {
  const auto give_up = std::chrono::steady_clock::now() + guard;
  while (!state()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The same inside a coroutine, polling on a timer of its executor, so that
// everything else on that executor goes on meanwhile.
inline boost::asio::awaitable<bool> until(std::function<bool()> state,
                                          std::chrono::milliseconds guard = state_guard) {
  const auto give_up = std::chrono::steady_clock::now() + guard;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  while (!state()) {
    if (std::chrono::steady_clock::now() > give_up) co_return false;
    timer.expires_after(std::chrono::milliseconds(5));
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
  co_return true;
}

}  // namespace velloscape::test
