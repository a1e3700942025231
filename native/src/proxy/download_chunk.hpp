#pragma once
// download_chunk: one range of an upstream video, fetched with retries. It has
// no task of its own: the chunk stream that owns it starts each try, hands it
// the try's answer and runs the pause after a failed try, all while the stream
// is being asked for bytes.

#include "platform/http/client.hpp"
#include "proxy/chunk_list.hpp"
#include "proxy/upstream_limits.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velloscape::proxy {

inline constexpr std::uint32_t PROXY_CHUNK_MAX_TRIES = 3;

class ChunkDownload {
 public:
  ChunkDownload(ChunkRange range, std::shared_ptr<const std::string> url,
                UpstreamLimits limits = {})
      : range_(range), url_(std::move(url)), limits_(limits) {}

  const ChunkRange& range() const { return range_; }

  // Sends the next try's request through the shared client on `lane`; its body
  // is read only while `gate` is open, and `answered` receives the outcome on a
  // client thread. Dropping the handle abandons the try.
  std::unique_ptr<platform::http::FetchHandle> start_try(std::uint64_t lane, std::shared_ptr<platform::http::ReadGate> gate,
                                                         platform::http::FetchDone answered) const;

  // Judges a try's answer: the range's bytes when it is complete (they are then
  // counted in the proxied bytes), or nothing after printing why the try failed.
  std::optional<std::string> judge(std::expected<platform::http::Response, platform::http::Error> answer);

  // A try's answer when it carries the whole range: its bytes (then counted in
  // the proxied bytes); nothing, silently, otherwise.
  std::optional<std::string> complete_body(std::expected<platform::http::Response, platform::http::Error>& answer) const;

  // A 206 whose "Content-Range" names a total keeps it as the video's length
  // for the next request of the URL: an upstream file that was replaced by a
  // longer or shorter one is then answered with its new length. The try itself
  // is judged by its status and length alone.
  void keep_announced_total(
      const std::expected<platform::http::Response, platform::http::Error>& answer) const;

  // After the pause that follows a failed try: whether another try is due.
  bool tries_left() const { return tries_ < PROXY_CHUNK_MAX_TRIES; }

  // The download has failed for good: prints the error line and gives the error item's text.
  std::string give_up() const;

 private:
  ChunkRange range_;
  std::shared_ptr<const std::string> url_;
  UpstreamLimits limits_;
  std::uint32_t tries_ = 0;
  std::uint64_t last_body_length_ = 0;  // of the last try whose body was read to its end
};

}  // namespace velloscape::proxy
