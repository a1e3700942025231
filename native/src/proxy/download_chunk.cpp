/*
 * Handles the tries of one range. start_try sends an inclusive range request through the shared
 * client. judge counts the try, records any announced total, and returns the body only for a 206
 * whose length matches the range exactly, logging why otherwise. give_up builds the final error
 * text from the last short body's length. complete_body and keep_announced_total are also called
 * on their own when a dropped answer's downloads finish into the cache.
 */
#include "proxy/download_chunk.hpp"

#include "platform/diagnostic.hpp"
#include "proxy/content_length_cache.hpp"
#include "proxy/range_headers.hpp"
#include "proxy/shared_http_client.hpp"
#include "proxy/statistics.hpp"

#include <fmt/format.h>

namespace velloscape::proxy {

namespace http = platform::http;

std::unique_ptr<http::FetchHandle> ChunkDownload::start_try(std::uint64_t lane, std::shared_ptr<http::ReadGate> gate,
                                                            http::FetchDone answered) const {
  http::Request request;
  request.url = *url_;
  // Both ends are inclusive: the range 0-524287 asks "bytes=0-524287", which is 524288 bytes.
  request.headers.push_back(http::Header{"range", fmt::format("bytes={}-{}", range_.start, range_.end)});
  // A body longer than the range ends the try as soon as the bytes beyond
  // arrive: an upstream that goes on sending is never read to its end.
  request.body_limit = range_.end - range_.start + 1;
  // A silent upstream fails the try (and is tried again) instead of holding
  // the answer for ever; a pause of the client's does not count.
  request.idle_timeout = limits_.idle;
  http::FetchOptions options{.required_status = 206, .gate = std::move(gate)};
  return shared_http_client().start(std::move(request), std::move(options), lane, std::move(answered));
}

std::optional<std::string> ChunkDownload::complete_body(std::expected<http::Response, http::Error>& answer) const {
  const std::uint64_t expected = range_.end - range_.start + 1;
  // An exact length is required: for the range 1000-1999 a 206 carrying 999 bytes is rejected.
  // Proxied bytes are counted only for complete bodies.
  if (!answer || answer->head.status != 206 || answer->body.size() != expected) return std::nullopt;
  add_proxied_bytes(expected);
  // The body is moved out, so the caller must not read the answer's body afterwards.
  return std::move(answer->body);
}

void ChunkDownload::keep_announced_total(
    const std::expected<http::Response, http::Error>& answer) const {
  // Only a 206 answer's total is trusted, and it replaces any total kept before for this URL.
  if (!answer || answer->head.status != 206) return;
  if (auto total = total_from_content_range(answer->head))
    content_length_cache().insert(*url_, *total);
}

std::optional<std::string> ChunkDownload::judge(std::expected<http::Response, http::Error> answer) {
  const std::uint64_t expected = range_.end - range_.start + 1;
  // attempt is the 1-based number shown in the logs. tries_ counts this try whatever its outcome.
  const std::uint32_t attempt = tries_ + 1;
  ++tries_;
  // The total is kept even when the body turns out short or the status is wrong.
  keep_announced_total(answer);
  if (auto body = complete_body(answer)) return body;
  if (!answer) {
    if (answer.error().kind == http::ErrorKind::body) {
      platform::print_diagnostic_line(
          fmt::format("[PROXY] [WARNING] Chunk download try {} failed reading bytes for range {}-{}: {}", attempt,
                      range_.start, range_.end, answer.error().text));
    } else {
      platform::print_diagnostic_line(fmt::format("[PROXY] [WARNING] Chunk download try {} network error for range {}-{}: {}",
                                                  attempt, range_.start, range_.end, answer.error().text));
    }
  } else if (answer->head.status != 206) {
    platform::print_diagnostic_line(
        fmt::format("[PROXY] [WARNING] Chunk download try {} returned status {} instead of 206 for range {}-{}", attempt,
                    http::status_text(answer->head.status), range_.start, range_.end));
  } else {
    const std::uint64_t length = answer->body.size();
    // Only a short 206 body updates this. Network errors and wrong statuses leave the previous
    // length, which give_up reports.
    last_body_length_ = length;
    platform::print_diagnostic_line(fmt::format(
        "[PROXY] [WARNING] Chunk download try {} got incomplete bytes: {}/{} for range {}-{}", attempt, length,
        expected, range_.start, range_.end));
  }
  return std::nullopt;
}

std::string ChunkDownload::give_up() const {
  // The returned text becomes the body error that the chunk stream hands to the client.
  platform::print_diagnostic_line(fmt::format("[PROXY] [ERROR] Failed to download complete chunk {}-{} after {} retries",
                                              range_.start, range_.end, PROXY_CHUNK_MAX_TRIES));
  return fmt::format("Failed to download complete chunk {}-{} (got {}/{} bytes)", range_.start, range_.end,
                     last_body_length_, range_.end - range_.start + 1);
}

}  // namespace velloscape::proxy
