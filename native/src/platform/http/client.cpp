/*
 * Runs GET requests for coroutines and for callbacks over a set of workers, which take transfers
 * in turn or by lane. make_transfer checks a request and copies it into a shared Transfer, which
 * is then added to its worker. wait_for stores a wake and the Wait it answers, and completes once
 * that wake runs. The fields that the worker side and the waiting side share are read and written
 * under the transfer's mutex. TransferOwner, the body stream and StartedFetch cancel the transfer
 * once the caller drops it, and ReadGate holds transfers back while it is closed.
 */
#include "platform/http/client.hpp"

#include "platform/http/client_transfer.hpp"
#include "platform/url/url.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>

namespace velloscape::platform::http {

namespace asio = boost::asio;
using detail::Transfer;
using detail::Wait;
using detail::Worker;

// TransferOwner and StartedFetch hold this through a shared_ptr, so the workers stay alive while
// any transfer is owned, even after the Client is gone.
struct Client::Impl {
  std::vector<std::unique_ptr<Worker>> workers;
  std::atomic<std::size_t> next{0};

  // Round robin: with 3 workers, successive picks go to 0, 1, 2, 0. Relaxed order suffices because
  // only the counter's own increments matter.
  Worker& pick() { return *workers[next.fetch_add(1, std::memory_order_relaxed) % workers.size()]; }
  // A lane always maps to the same worker: lane 5 with 2 workers goes to worker 1.
  Worker& pick(std::uint64_t lane) { return *workers[lane % workers.size()]; }
};

namespace {

// Cancels at most once. The flag is checked and set under the mutex, a finished transfer is left
// alone, and worker->cancel is called after the lock is released.
void request_cancel(const std::shared_ptr<Transfer>& t) {
  {
    std::lock_guard lock(t->mutex);
    if (t->done || t->cancel_requested) return;
    t->cancel_requested = true;
  }
  t->worker->cancel(t);
}

// Owns a transfer for the awaiting side: when it goes away (the stream is
// dropped, or the awaiting coroutine is destroyed) the transfer is cancelled.
class TransferOwner {
 public:
  TransferOwner(std::shared_ptr<void> client, std::shared_ptr<Transfer> transfer)
      : client_(std::move(client)), transfer_(std::move(transfer)) {}
  TransferOwner(TransferOwner&&) = default;
  TransferOwner& operator=(TransferOwner&&) = delete;
  // A moved-from owner holds a null transfer and cancels nothing.
  ~TransferOwner() {
    if (transfer_) request_cancel(transfer_);
  }
  const std::shared_ptr<Transfer>& transfer() const { return transfer_; }

 private:
  std::shared_ptr<void> client_;  // keeps the client threads alive
  std::shared_ptr<Transfer> transfer_;
};

// Waits until `what` holds for the transfer, then completes with extract(transfer),
// on the awaiting coroutine's executor. Cancelling the awaiting coroutine cancels
// the transfer; the operation then completes with the transfer's error.
template <class Result, class Extract>
asio::awaitable<Result> wait_for(std::shared_ptr<Transfer> transfer, Wait what, Extract extract) {
  // Turns the stored wake into an awaitable that completes with one Result.
  return asio::async_initiate<const asio::use_awaitable_t<>, void(Result)>(
      [](auto handler, std::shared_ptr<Transfer> t, Wait what, Extract extract) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        if (slot.is_connected()) {
          // The slot holds only a weak pointer, so a cancellation that comes after the transfer is
          // gone does nothing.
          slot.assign([weak = std::weak_ptr<Transfer>(t)](asio::cancellation_type) {
            if (auto t = weak.lock()) request_cancel(t);
          });
        }
        // The work guard keeps the awaiting executor from running out of work while the transfer
        // is pending.
        auto work = asio::make_work_guard(asio::get_associated_executor(handler));
        // The wake runs on whatever thread calls it. It extracts the result there and posts the
        // handler to the awaiting executor, which clears the cancellation slot before the handler
        // resumes the coroutine.
        auto wake = [t, extract, slot, work = std::move(work), handler = std::move(handler)]() mutable {
          Result result = extract(*t);
          auto executor = work.get_executor();
          asio::post(executor, [slot, handler = std::move(handler), result = std::move(result)]() mutable {
            if (slot.is_connected()) slot.clear();
            std::move(handler)(std::move(result));
          });
          // The guard is released only after the post, once the queued handler keeps the executor
          // busy.
          work.reset();
        };
        {
          // The Wait and the wake are set together under the mutex, so they are never seen one
          // without the other.
          std::lock_guard lock(t->mutex);
          t->waiting = what;
          t->wake = std::move(wake);
        }
        detail::notify(*t);  // it may hold already
      },
      asio::use_awaitable, std::move(transfer), what, std::move(extract));
}

// Runs after the head wait ends: it gives the head if it arrived, and otherwise the transfer's
// error, which must then be set.
std::expected<ResponseHead, Error> extract_head(Transfer& t) {
  std::lock_guard lock(t.mutex);
  if (t.head_ready) return t.head;
  return std::unexpected(*t.error);
}

// Hands over the whole buffer as one piece. An empty buffer yields the error if one is set, or
// else nullopt for a finished body. A paused transfer is resumed only after the lock is released.
BodyPiece extract_piece(Transfer& t) {
  bool resume = false;
  BodyPiece result;
  {
    std::lock_guard lock(t.mutex);
    if (!t.buffer.empty()) {
      std::string piece;
      piece.swap(t.buffer);
      resume = t.paused;
      result = std::optional<std::string>(std::move(piece));
    } else if (t.error) {
      result = std::unexpected(*t.error);
    } else {
      result = std::optional<std::string>();
    }
  }
  if (resume) t.worker->resume(t.shared_from_this());
  return result;
}

// An error takes precedence over any body that was buffered. The body is swapped out of the
// transfer rather than copied.
std::expected<Response, Error> extract_done(Transfer& t) {
  std::lock_guard lock(t.mutex);
  if (t.error) return std::unexpected(*t.error);
  Response response;
  response.head = t.head;
  response.body.swap(t.buffer);
  return response;
}

class BodyStreamImpl final : public BodyStream {
 public:
  BodyStreamImpl(TransferOwner owner, ResponseHead head) : owner_(std::move(owner)), head_(std::move(head)) {}
  const ResponseHead& head() const override { return head_; }
  asio::awaitable<BodyPiece> next_piece() override {
    // After the end or an error, later calls return nullopt without waiting.
    if (finished_) co_return std::optional<std::string>();
    auto piece = co_await wait_for<BodyPiece>(owner_.transfer(), Wait::piece, &extract_piece);
    // An empty outer expected is an error, and an empty optional is the end of the body; both
    // finish the stream.
    if (!piece || !*piece) finished_ = true;
    co_return piece;
  }

 private:
  TransferOwner owner_;
  ResponseHead head_;
  bool finished_ = false;
};

// A fetch begun with Client::start. Its outcome is no longer wanted once it is
// dropped: the wake is taken back (unless it is already running) and the
// transfer cancelled.
class StartedFetch final : public FetchHandle {
 public:
  StartedFetch(std::shared_ptr<void> client, std::shared_ptr<Transfer> transfer)
      : client_(std::move(client)), transfer_(std::move(transfer)) {}
  ~StartedFetch() override {
    // The wake is moved out to be destroyed here, on the caller's thread, once the lock is gone.
    std::move_only_function<void()> unwanted;
    {
      std::unique_lock lock(transfer_->mutex);
      // With waiting cleared and the wake taken, no later notification can reach done.
      transfer_->waiting = Wait::none;
      unwanted.swap(transfer_->wake);
      // A wake already running on a client thread is waited for: the callback
      // and what it holds of its caller (a channel of the caller's executor)
      // must not be destroyed on that thread after the caller is gone.
      transfer_->woken.wait(lock, [&] {
        // The wait is skipped when the running wake is on this very thread, as when done itself
        // drops the handle. Waiting there would never end.
        return !transfer_->waking || *transfer_->waking == std::this_thread::get_id();
      });
    }
    // Cancellation follows removal of the wake, so an outcome produced from here on reaches
    // nobody.
    request_cancel(transfer_);
  }

 private:
  std::shared_ptr<void> client_;  // keeps the client threads alive
  std::shared_ptr<Transfer> transfer_;
};

std::expected<std::shared_ptr<Transfer>, Error> make_transfer(Worker& worker, const Request& request,
                                                               bool stream_mode, FetchOptions options) {
  // The URL is read as browsers read it; curl is given its serialisation.
  auto parsed = url::parse(request.url);
  // A URL that does not parse has no serialisation, so the error text carries the phrase alone.
  if (!parsed) return std::unexpected(Error{ErrorKind::builder, error_text(ErrorKind::builder, "")});
  // request_url keeps any credentials for the request itself, while display_url, which appears in
  // error texts, has none.
  std::string shown = parsed->href_without_credentials();
  // Only http and https URLs with a non-empty host are accepted.
  if ((parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host || parsed->host->empty()) {
    return std::unexpected(Error{ErrorKind::builder, error_text(ErrorKind::builder, shown)});
  }
  auto t = std::make_shared<Transfer>();
  t->worker = &worker;
  t->stream_mode = stream_mode;
  t->fetch_options = options;
  t->request_url = parsed->href();
  t->display_url = std::move(shown);
  // Headers become "name: value" lines in their order, with duplicates kept.
  for (const auto& header : request.headers) t->header_lines.push_back(header.name + ": " + header.value);
  t->body_limit = request.body_limit;
  t->check_destination = request.check_destination;
  // Limits are clamped to at least 1 ms: an idle_timeout of 0 becomes 1 ms, and a timeout of 0 or
  // less becomes 1, so no limit reaches the transfer as zero.
  if (request.idle_timeout)
    t->idle_timeout = std::max(*request.idle_timeout, std::chrono::milliseconds(1));
  if (request.timeout) t->timeout_ms = static_cast<long>(std::max<std::int64_t>(1, request.timeout->count()));
  return t;
}

// A coroutine cancelled before its request starts sends nothing.
bool cancelled(const asio::cancellation_state& state) { return state.cancelled() != asio::cancellation_type::none; }

// Cancellation is reported as a request error that quotes the URL without credentials.
Error cancelled_error(const Transfer& t) { return Error{ErrorKind::request, error_text(ErrorKind::request, t.display_url)}; }

asio::awaitable<std::expected<std::unique_ptr<BodyStream>, Error>> open_transfer(
    std::shared_ptr<void> client, std::expected<std::shared_ptr<Transfer>, Error> transfer) {
  // A build error is returned without touching the worker.
  if (!transfer) co_return std::unexpected(transfer.error());
  if (cancelled(co_await asio::this_coro::cancellation_state)) co_return std::unexpected(cancelled_error(**transfer));
  // The owner exists before add, so every exit after this point cancels the transfer, including
  // destruction of the coroutine while it waits.
  TransferOwner owner(std::move(client), *transfer);
  (*transfer)->worker->add(*transfer);
  auto head = co_await wait_for<std::expected<ResponseHead, Error>>(*transfer, Wait::head, &extract_head);
  if (!head) co_return std::unexpected(head.error());
  // The owner moves into the stream, so the stream's lifetime now decides when the transfer is
  // cancelled.
  co_return std::make_unique<BodyStreamImpl>(std::move(owner), std::move(*head));
}

asio::awaitable<std::expected<Response, Error>> fetch_transfer(std::shared_ptr<void> client,
                                                               std::expected<std::shared_ptr<Transfer>, Error> transfer) {
  if (!transfer) co_return std::unexpected(transfer.error());
  if (cancelled(co_await asio::this_coro::cancellation_state)) co_return std::unexpected(cancelled_error(**transfer));
  TransferOwner owner(std::move(client), *transfer);
  (*transfer)->worker->add(*transfer);
  co_return co_await wait_for<std::expected<Response, Error>>(*transfer, Wait::done, &extract_done);
}

// Runs `work` with cancellation reported in its result rather than thrown (no
// exception leaves the client), and gives the caller its own setting back.
template <class T>
asio::awaitable<T> without_cancellation_throw(asio::awaitable<T> work) {
  // Called without an argument, throw_if_cancelled reads the current setting, so it can be
  // restored afterwards.
  const bool previous = co_await asio::this_coro::throw_if_cancelled();
  co_await asio::this_coro::throw_if_cancelled(false);
  T result = co_await std::move(work);
  co_await asio::this_coro::throw_if_cancelled(previous);
  co_return result;
}

}  // namespace

const std::string* ResponseHead::header(std::string_view name) const { return find_header(headers, name); }

Client::Client(Options options) : impl_(std::make_shared<Impl>()) {
  // A request for zero threads still makes one worker.
  unsigned threads = std::max(1u, options.threads);
  for (unsigned i = 0; i < threads; ++i) impl_->workers.push_back(std::make_unique<Worker>(options.pooled));
}

Client::~Client() = default;

asio::awaitable<std::expected<std::unique_ptr<BodyStream>, Error>> Client::open(Request request) {
  return without_cancellation_throw(open_transfer(impl_, make_transfer(impl_->pick(), request, true, {})));
}

asio::awaitable<std::expected<Response, Error>> Client::fetch(Request request) {
  return fetch(std::move(request), FetchOptions{});
}

asio::awaitable<std::expected<Response, Error>> Client::fetch(Request request, FetchOptions options) {
  return without_cancellation_throw(fetch_transfer(impl_, make_transfer(impl_->pick(), request, false, options)));
}

unsigned Client::threads() const { return static_cast<unsigned>(impl_->workers.size()); }

std::unique_ptr<FetchHandle> Client::start(Request request, FetchOptions options, std::uint64_t lane, FetchDone done) {
  // The lane picks the worker; a request that cannot be built calls done at once on this thread.
  auto transfer = make_transfer(impl_->pick(lane), request, false, std::move(options));
  if (!transfer) {
    done(std::unexpected(transfer.error()));
    return nullptr;
  }
  std::shared_ptr<Transfer> t = *transfer;
  {
    // The wake is installed before the transfer is added, so even an immediate completion finds
    // it.
    std::lock_guard lock(t->mutex);
    t->waiting = Wait::done;
    // The transfer is alive while its wake runs: whoever notifies holds it.
    t->wake = [raw = t.get(), done = std::move(done)]() mutable { done(extract_done(*raw)); };
  }
  auto handle = std::make_unique<StartedFetch>(impl_, t);
  t->worker->add(t);
  return handle;
}

// Held transfers are taken out under the lock and resumed after it is released, so resume never
// runs with the gate's mutex held. Transfers that are already gone are skipped.
void ReadGate::open() {
  std::vector<std::weak_ptr<Transfer>> held;
  {
    std::lock_guard lock(mutex_);
    open_ = true;
    held.swap(held_);
  }
  for (const auto& weak : held) {
    if (auto t = weak.lock()) t->worker->resume(t);
  }
}

// The linger deadline is computed before the lock is taken; the default zero linger stops reads at
// once.
void ReadGate::close(std::chrono::steady_clock::duration linger) {
  const auto until = std::chrono::steady_clock::now() + linger;
  std::lock_guard lock(mutex_);
  open_ = false;
  lingers_until_ = until;
}

// Admits a transfer while the gate is open or within the linger. Otherwise it records the transfer
// weakly for open() to resume, and returns false.
bool gate_admits(ReadGate& gate, Transfer& transfer) {
  std::lock_guard lock(gate.mutex_);
  if (gate.open_ || std::chrono::steady_clock::now() < gate.lingers_until_) return true;
  gate.held_.push_back(transfer.weak_from_this());
  return false;
}

}  // namespace velloscape::platform::http
