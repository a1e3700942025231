#include "proxy/download_chunk.hpp"

#include "platform/diagnostic.hpp"
#include "proxy/shared_http_client.hpp"
#include "proxy/statistics.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <chrono>

namespace velloscape::proxy {

namespace asio = boost::asio;
namespace http = platform::http;

namespace {

asio::awaitable<bool> abandoned() {
  auto state = co_await asio::this_coro::cancellation_state;
  co_return state.cancelled() != asio::cancellation_type::none;
}

std::string status_text(int status) {
  std::string_view reason = http::canonical_reason(status);
  return fmt::format("{} {}", status, reason.empty() ? std::string_view("<unknown status code>") : reason);
}

}  // namespace

asio::awaitable<std::optional<std::expected<std::string, std::string>>> download_chunk(
    std::uint64_t start, std::uint64_t end, std::shared_ptr<const std::string> url,
    std::optional<std::uint64_t> lane) {
  // Abandonment is seen as a cancelled state, never as an exception.
  co_await asio::this_coro::throw_if_cancelled(false);
  const std::uint64_t expected = end - start + 1;
  std::uint64_t last_body_length = 0;
  asio::steady_timer pause(co_await asio::this_coro::executor);

  for (std::uint32_t tries = 0; tries < PROXY_CHUNK_MAX_TRIES;) {
    if (co_await abandoned()) co_return std::nullopt;
    const std::uint32_t attempt = tries + 1;
    http::Request request;
    request.url = *url;
    request.headers.push_back(http::Header{"range", fmt::format("bytes={}-{}", start, end)});
    // The body is bounded by the range's length: a longer one is counted, not kept.
    const http::FetchOptions options{.required_status = 206, .body_limit = expected};
    std::expected<http::Response, http::Error> answer;
    if (lane) {
      answer = co_await init_shared_http_client().fetch(std::move(request), options, *lane);
    } else {
      answer = co_await init_shared_http_client().fetch(std::move(request), options);
    }
    if (co_await abandoned()) co_return std::nullopt;

    if (!answer) {
      if (answer.error().kind == http::ErrorKind::body) {
        platform::print_diagnostic_line(fmt::format(
            "[PROXY] [WARNING] Chunk download try {} failed reading bytes for range {}-{}: {}", attempt, start,
            end, answer.error().text));
      } else {
        platform::print_diagnostic_line(fmt::format(
            "[PROXY] [WARNING] Chunk download try {} network error for range {}-{}: {}", attempt, start, end,
            answer.error().text));
      }
    } else if (answer->head.status != 206) {
      platform::print_diagnostic_line(
          fmt::format("[PROXY] [WARNING] Chunk download try {} returned status {} instead of 206 for range {}-{}",
                      attempt, status_text(answer->head.status), start, end));
    } else if (const std::uint64_t length = answer->body.size() + answer->dropped_bytes; length != expected) {
      last_body_length = length;
      platform::print_diagnostic_line(
          fmt::format("[PROXY] [WARNING] Chunk download try {} got incomplete bytes: {}/{} for range {}-{}",
                      attempt, length, expected, start, end));
    } else {
      add_proxied_bytes(expected);
      co_return std::move(answer->body);
    }

    // Pause after every failed try, the last one included, so a transient
    // upstream fault has time to clear.
    ++tries;
    pause.expires_after(std::chrono::milliseconds(PROXY_CHUNK_RETRY_DELAY_MS));
    co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
  }
  if (co_await abandoned()) co_return std::nullopt;
  platform::print_diagnostic_line(fmt::format("[PROXY] [ERROR] Failed to download complete chunk {}-{} after {} retries",
                                              start, end, PROXY_CHUNK_MAX_TRIES));
  co_return std::unexpected(fmt::format("Failed to download complete chunk {}-{} (got {}/{} bytes)", start, end,
                                        last_body_length, expected));
}

}  // namespace velloscape::proxy
