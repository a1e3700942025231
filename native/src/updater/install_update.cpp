#include "updater/install_update.hpp"

#include "platform/diagnostic.hpp"
#include "platform/http/client.hpp"
#include "platform/path_text.hpp"
#include "platform/runtime/runtime.hpp"
#include "updater/launch_installer.hpp"
#include "updater/progress.hpp"
#include "updater/temporary_folder.hpp"
#include "updater/update_file.hpp"
#include "updater/update_file_name.hpp"
#include "updater/update_url.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <fmt/format.h>

#include <optional>
#include <type_traits>

// GCC 12 reports a mismatched delete for Asio's coroutine frames once they are
// inlined into each other; the frames are allocated and freed by the same
// awaitable_frame_base operators (a known false positive of that compiler).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace velloscape::updater {

namespace asio = boost::asio;
namespace http = platform::http;

namespace {

// Runs blocking work on the run time's blocking pool; the awaiting coroutine
// holds no thread meanwhile and resumes on its own executor.
// (GCC 12 can destroy a temporary inside a co_await expression twice, so the
// operands of every co_await below are named objects or plain calls.)
template <typename Work>
asio::awaitable<std::invoke_result_t<Work&>> on_blocking_pool(Work work) {
  using Result = std::invoke_result_t<Work&>;
  auto executor = co_await asio::this_coro::executor;
  auto initiation = [executor](auto handler, Work work) {
    asio::post(platform::runtime::blocking_pool(),
               [executor, work = std::move(work), handler = std::move(handler)]() mutable {
                 Result result = work();
                 asio::post(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
                   std::move(handler)(std::move(result));
                 });
               });
  };
  Result result = co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Result)>(
      std::move(initiation), asio::use_awaitable, std::move(work));
  co_return result;
}

// Writes the pieces in the background, one at a time: `start` hands a piece to
// the blocking pool and returns at once, so the next piece can be received
// while this one is written; `finish` waits for the piece in flight and gives
// its outcome. The writer keeps no hold on the file between writes, so closing
// the caller's handle closes the file.
class BackgroundWriter {
 public:
  using Done = asio::experimental::concurrent_channel<void(boost::system::error_code, std::string)>;

  explicit BackgroundWriter(asio::any_io_executor executor) : done_(std::make_shared<Done>(executor, 1)) {}

  void start(std::shared_ptr<UpdateFile> file, std::string piece) {
    in_flight_ = true;
    asio::post(platform::runtime::blocking_pool(),
               [file = std::move(file), done = done_, piece = std::move(piece)]() mutable {
                 auto written = file->write_all(piece);
                 // Let go of the file before reporting, so that it is closed
                 // as soon as the caller lets go of it too.
                 file.reset();
                 done->try_send(boost::system::error_code(), written ? std::string() : written.error());
               });
  }

  // Nullopt when every write so far succeeded, else the failed write's text.
  asio::awaitable<std::optional<std::string>> finish() {
    if (!in_flight_) co_return std::nullopt;
    in_flight_ = false;
    std::string failure = co_await done_->async_receive(asio::use_awaitable);
    if (failure.empty()) co_return std::nullopt;
    co_return failure;
  }

 private:
  std::shared_ptr<Done> done_;
  bool in_flight_ = false;
};

// The file is closed on the blocking pool too, since closing can wait for the disk.
asio::awaitable<void> close_file(std::shared_ptr<UpdateFile>& file) {
  auto close = [file = std::move(file)]() mutable {
    file.reset();
    return true;
  };
  co_await on_blocking_pool(std::move(close));
}

void send_progress(const EmitEvent& emit, std::uint32_t percent) {
  try {
    emit("update-progress", nlohmann::json(percent));
  } catch (...) {
    // A page that cannot be told does not stop the download.
  }
}

}  // namespace

asio::awaitable<UpdateFailure> download_and_install_update(EmitEvent emit, std::string url,
                                                           std::string filename,
                                                           UpdateLimits limits) {
  // What arrives here is started once it is complete: nothing is requested over
  // a channel that someone on the way could change.
  if (auto refused = refuse_unsafe_update_url(url)) co_return UpdateFailure{*refused};
  // A name with folders, a drive or ".." could write outside the temporary
  // folder; nothing is requested or written for it.
  if (auto bare = check_update_file_name(filename); !bare) co_return UpdateFailure{bare.error()};

  const std::filesystem::path target = temporary_folder() / platform::path_from_utf8(filename);
  platform::print_diagnostic_line(fmt::format("[UPDATER] Downloading update from {} to {}", url, platform::path_to_utf8(target)));

  // A client of its own, so no connection is shared with the video proxy.
  http::Client client(http::Client::Options{.pooled = false});
  http::Request request{.url = url, .headers = {}, .timeout = std::nullopt};
  request.idle_timeout = limits.idle;
  // Every request, the first and each redirect's, goes only where the same
  // rule allows, judged on where curl itself is about to send it: a redirect
  // to a host that another reading of its URL would take for this machine
  // receives nothing.
  request.check_destination = &refuse_unsafe_update_destination;
  auto opened = co_await client.open(std::move(request));
  if (!opened) {
    if (opened.error().kind == http::ErrorKind::refused)
      co_return UpdateFailure{opened.error().text};
    co_return UpdateFailure{"Failed to connect to update server: " + opened.error().text};
  }
  std::unique_ptr<http::BodyStream> body = std::move(*opened);

  const http::ResponseHead& head = body->head();
  if (head.status < 200 || head.status > 299) {
    co_return UpdateFailure{"Update server returned error code: " + http::status_text(head.status)};
  }
  const std::uint64_t total = head.content_length.value_or(0);

  auto create = [target] {
    auto file = UpdateFile::create(target);
    return file ? std::expected<std::shared_ptr<UpdateFile>, std::string>(std::move(*file))
                : std::unexpected(file.error());
  };
  auto created = co_await on_blocking_pool(std::move(create));
  if (!created) co_return UpdateFailure{"Failed to create local update file: " + created.error()};
  std::shared_ptr<UpdateFile> file = std::move(*created);

  auto executor = co_await asio::this_coro::executor;
  BackgroundWriter writer(executor);
  std::uint64_t downloaded = 0;
  for (;;) {
    auto piece = co_await body->next_piece();
    if (!piece) {
      // The piece in flight still lands, so the partial file holds all that came.
      co_await writer.finish();
      co_await close_file(file);
      co_return UpdateFailure{"Error during chunk download: " + piece.error().text};
    }
    if (!*piece) break;
    // At most one write in flight: the previous piece must be on disk first.
    if (auto failed = co_await writer.finish()) {
      co_await close_file(file);
      co_return UpdateFailure{"Failed to write chunk to disk: " + *failed};
    }
    downloaded += (*piece)->size();
    writer.start(file, std::move(**piece));
    // The event follows the hand-over of its piece; the piece's own write
    // outcome is reported by the next write or by the flush.
    if (total != 0) send_progress(emit, progress_percent(downloaded, total));
  }
  body.reset();

  if (auto failed = co_await writer.finish()) {
    co_await close_file(file);
    co_return UpdateFailure{"Failed to flush downloaded update file: " + *failed};
  }
  // Closed before the launch: a file still open for writing cannot be started.
  co_await close_file(file);

  platform::print_diagnostic_line("[UPDATER] Download completed. Launching installer...");
  // Starting a program can block (and on Linux the package installer is waited
  // for), so the launch runs on the blocking pool; it returns only on failure.
  auto launch = [target] { return launch_installer(target); };
  UpdateFailure failure = co_await on_blocking_pool(std::move(launch));
  co_return failure;
}

}  // namespace velloscape::updater
