#include "platform/ascii.hpp"
#include "platform/descriptors.hpp"
#include "platform/fatal.hpp"
#include "platform/http/client_transfer.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#ifndef _WIN32
#include <sys/socket.h>
#endif

namespace velloscape::platform::http::detail {

namespace {

// Whole-body fetches reserve at most this much up front from a Content-Length,
// so a lying header cannot make us allocate a huge buffer before any byte.
constexpr std::uint64_t max_reserve = 64ull * 1024 * 1024;

void init_curl_once() {
  static const bool ready = [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) fatal("curl_global_init failed");
    return true;
  }();
  (void)ready;
}


std::optional<std::uint64_t> parse_length(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_http_url(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

std::string effective_url(CURL* easy) {
  char* url = nullptr;
  curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
  return url ? std::string(url) : std::string();
}

// The final answer's head is complete: publish it to the awaiting side.
void finalize_head(Transfer& t) {
  t.head_seen = true;
  t.pending.reason = std::string(canonical_reason(t.pending.status));
  t.pending.url = display_url(effective_url(t.easy));
  t.pending.content_length.reset();
  if (const std::string* length = t.pending.header("content-length")) {
    t.pending.content_length = parse_length(*length);
  }
  bool stop = false;
  {
    std::lock_guard lock(t.mutex);
    if (!t.stream_mode) {
      if (t.fetch_options.required_status && *t.fetch_options.required_status != t.pending.status) {
        stop = true;
      } else if (t.pending.content_length) {
        std::uint64_t reserve = std::min(*t.pending.content_length, max_reserve);
        if (t.body_limit) reserve = std::min(reserve, *t.body_limit);
        t.buffer.reserve(static_cast<std::size_t>(reserve));
      }
    }
    t.head = t.pending;
    t.head_ready = true;
  }
  t.stopped_on_status = stop;
  notify(t);
}

// The end of one answer's header lines: informational answers and redirects
// that curl follows are not the final answer.
void end_of_headers(Transfer& t) {
  const int status = t.pending.status;
  if (status >= 100 && status < 200) return;
  if (status >= 300 && status < 400 && status != 304 && t.pending.header("location") != nullptr) {
    return;  // curl follows it (or fails with too many redirects)
  }
  finalize_head(t);
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  t.heard_at = std::chrono::steady_clock::now();
  if (t.head_seen) return length;  // trailers after the body
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    t.pending = ResponseHead{};
    auto space = line.find(' ');
    if (space != std::string_view::npos) {
      auto code = line.substr(space + 1, 3);
      int status = 0;
      std::from_chars(code.data(), code.data() + code.size(), status);
      t.pending.status = status;
    }
    return length;
  }
  std::string_view content = ascii::trim_blanks(line);
  if (content.empty()) {
    end_of_headers(t);
    return t.stopped_on_status ? 0 : length;  // 0 ends the transfer: the body is never read
  }
  auto colon = content.find(':');
  if (colon == std::string_view::npos) return length;
  t.pending.headers.push_back(Header{ascii::lowercase(ascii::trim_blanks(content.substr(0, colon))),
                                     std::string(ascii::trim_blanks(content.substr(colon + 1)))});
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  t.heard_at = std::chrono::steady_clock::now();
  if (!t.head_seen) {
    finalize_head(t);
    if (t.stopped_on_status) return 0;
  }
  // More than the limit: the transfer ends here, and nothing more is read from
  // a server that would go on sending for ever.
  if (t.body_limit && length > *t.body_limit - t.body_taken) return 0;
  {
    std::lock_guard lock(t.mutex);
    if (t.cancel_requested) return 0;
    if (t.stream_mode) {
      if (t.buffer.size() >= stream_high_water) {
        // curl keeps these bytes and offers them again once resumed.
        t.paused = true;
        return CURL_WRITEFUNC_PAUSE;
      }
      t.buffer.append(data, length);
    } else {
      if (t.fetch_options.gate && !gate_admits(*t.fetch_options.gate, t)) {
        // Nobody asks for these bytes now: curl keeps them and offers them again
        // once the gate opens, and reads nothing more from the connection.
        t.paused = true;
        return CURL_WRITEFUNC_PAUSE;
      }
      t.buffer.append(data, length);
    }
  }
  t.body_taken += length;
  if (!t.stream_mode) return length;  // a whole-body fetch wakes nobody before the end
  notify(t);
  return length;
}

// What curl is about to send a request to, as curl itself reads it.
Destination destination_of(CURL* easy, const char* connected_address) {
  Destination where;
  where.address = connected_address ? connected_address : "";
  const char* scheme = nullptr;
  curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme);
  where.scheme = ascii::lowercase(scheme ? scheme : "");
  const std::string url = effective_url(easy);
  where.url = display_url(url);
  CURLU* parsed = curl_url();
  if (!parsed) return where;
  // The flags curl reads a redirect's URL with.
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) == CURLUE_OK) {
    char* text = nullptr;
    if (curl_url_get(parsed, CURLUPART_HOST, &text, 0) == CURLUE_OK && text) where.host = text;
    curl_free(text);
    // Shown without what curl takes for user information.
    text = nullptr;
    curl_url_set(parsed, CURLUPART_USER, nullptr, 0);
    curl_url_set(parsed, CURLUPART_PASSWORD, nullptr, 0);
    if (curl_url_get(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK && text) where.url = text;
    curl_free(text);
  }
  curl_url_cleanup(parsed);
  return where;
}

// Runs once the connection for a request is made, before the request is sent.
int on_prerequest(void* user, char* connected_address, char*, int, int) {
  auto& t = *static_cast<Transfer*>(user);
  if (auto refusal = t.check_destination(destination_of(t.easy, connected_address))) {
    t.refusal = std::move(*refusal);
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

// Sets options in turn and keeps the first refusal: curl refuses some values
// that come from outside (a URL of more than 8 MB, for one), and that is the
// request's failure, never the process's.
// Connections are not inherited by the programs and web processes the app starts.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
#ifdef _WIN32
  return ::socket(address->family, address->socktype, address->protocol);
#else
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
#endif
}

class OptionSetter {
 public:
  explicit OptionSetter(CURL* easy) : easy_(easy) {}
  template <class Value>
  OptionSetter& operator()(CURLoption option, Value value) {
    if (result_ == CURLE_OK) result_ = curl_easy_setopt(easy_, option, value);
    return *this;
  }
  CURLcode result() const { return result_; }

 private:
  CURL* easy_;
  CURLcode result_ = CURLE_OK;
};

}  // namespace

Transfer::~Transfer() {
  if (easy) curl_easy_cleanup(easy);
  if (header_list) curl_slist_free_all(header_list);
}

void notify(Transfer& t) {
  std::move_only_function<void()> wake;
  {
    std::lock_guard lock(t.mutex);
    bool ready = false;
    switch (t.waiting) {
      case Wait::none: break;
      case Wait::head: ready = t.head_ready || t.done; break;
      case Wait::piece: ready = !t.buffer.empty() || t.done; break;
      case Wait::done: ready = t.done; break;
    }
    if (!ready) return;
    t.waiting = Wait::none;
    wake = std::move(t.wake);
    t.wake = nullptr;
    if (!wake) return;
    t.waking = std::this_thread::get_id();
  }
  wake();
  // What the wake holds (a callback, its caller's channel or executor) goes
  // here, while its owner still waits for it: never after the owner is gone.
  wake = nullptr;
  {
    std::lock_guard lock(t.mutex);
    t.waking.reset();
  }
  t.woken.notify_all();
}

Worker::Worker(bool pooled) : pooled_(pooled) {
  init_curl_once();
  // curl makes its wake-up socket pair without close-on-exec: the programs and
  // web processes the app starts must not hold it.
  const std::vector<int> before = inheritable_descriptors();
  multi_ = curl_multi_init();
  if (!multi_) fatal("curl_multi_init failed");
  for (int fd : inheritable_descriptors()) {
    if (std::ranges::find(before, fd) == before.end()) set_close_on_exec(fd);
  }
  thread_ = std::thread([this] { run(); });
}

Worker::~Worker() {
  stopping_ = true;
  curl_multi_wakeup(multi_);
  thread_.join();
  curl_multi_cleanup(multi_);
}

void Worker::add(std::shared_ptr<Transfer> transfer) { post(Command::add, std::move(transfer)); }
void Worker::cancel(std::shared_ptr<Transfer> transfer) { post(Command::cancel, std::move(transfer)); }
void Worker::resume(std::shared_ptr<Transfer> transfer) { post(Command::resume, std::move(transfer)); }

void Worker::post(Command command, std::shared_ptr<Transfer> transfer) {
  {
    std::lock_guard lock(commands_mutex_);
    commands_.emplace_back(command, std::move(transfer));
  }
  curl_multi_wakeup(multi_);
}

void Worker::start(const std::shared_ptr<Transfer>& transfer) {
  Transfer& t = *transfer;
  bool cancelled = false;
  {
    std::lock_guard lock(t.mutex);
    cancelled = t.cancel_requested;
  }
  if (cancelled) {
    finish(transfer, CURLE_ABORTED_BY_CALLBACK, true);
    return;
  }
  if (!configure(t)) {
    refuse(transfer);
    return;
  }
  if (curl_multi_add_handle(multi_, t.easy) != CURLM_OK) {
    refuse(transfer);
    return;
  }
  t.heard_at = std::chrono::steady_clock::now();
  active_.push_back(transfer);
}

bool Worker::configure(Transfer& t) {
  CURL* easy = curl_easy_init();
  if (!easy) return false;
  t.easy = easy;
  OptionSetter set(easy);
  set(CURLOPT_URL, t.request_url.c_str());
  set(CURLOPT_PRIVATE, static_cast<void*>(&t));
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  // A proxy's CONNECT answer is not the server's answer.
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Large reads: with 64 KiB ones, ranged answers on loopback often stalled for
  // a delayed-acknowledgement period (40 ms) and one stream got a third of the
  // throughput.
  set(CURLOPT_BUFFERSIZE, 256L * 1024);
  set(CURLOPT_HEADERFUNCTION, &on_header);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&t));
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&t));
  set(CURLOPT_OPENSOCKETFUNCTION, &open_socket);
  if (!pooled_) {
    set(CURLOPT_FRESH_CONNECT, 1L);
    set(CURLOPT_FORBID_REUSE, 1L);
  }
  for (const auto& line : t.header_lines) {
    curl_slist* list = curl_slist_append(t.header_list, line.c_str());
    if (!list) return false;
    t.header_list = list;
  }
  if (t.header_list) set(CURLOPT_HTTPHEADER, t.header_list);
  if (t.timeout_ms) set(CURLOPT_TIMEOUT_MS, *t.timeout_ms);
  if (t.check_destination) {
    set(CURLOPT_PREREQFUNCTION, &on_prerequest);
    set(CURLOPT_PREREQDATA, static_cast<void*>(&t));
  }
  return set.result() == CURLE_OK;
}

void Worker::refuse(const std::shared_ptr<Transfer>& transfer) {
  Transfer& t = *transfer;
  if (t.easy) {
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
  }
  {
    std::lock_guard lock(t.mutex);
    t.done = true;
    t.error = Error{ErrorKind::builder, error_text(ErrorKind::builder, t.display_url)};
  }
  notify(t);
}

void Worker::finish(const std::shared_ptr<Transfer>& transfer, CURLcode result, bool cancelled) {
  Transfer& t = *transfer;
  long redirects = 0;
  std::string last_url;
  if (t.easy) {
    curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_COUNT, &redirects);
    last_url = effective_url(t.easy);
    curl_multi_remove_handle(multi_, t.easy);
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
  }
  std::erase(active_, transfer);

  const bool ok = !cancelled && (result == CURLE_OK || t.stopped_on_status);
  if (ok && !t.head_seen && t.pending.status != 0) {
    // An answer without body bytes whose head was not taken as final yet.
    t.head_seen = true;
    t.pending.reason = std::string(canonical_reason(t.pending.status));
    t.pending.url = display_url(last_url);
    std::lock_guard lock(t.mutex);
    t.head = t.pending;
    t.head_ready = true;
  }
  {
    std::lock_guard lock(t.mutex);
    t.done = true;
    if (t.refusal) {
      t.error = Error{ErrorKind::refused, *t.refusal};
    } else if (!ok || !t.head_ready) {
      std::string url = redirects > 0 && !last_url.empty() ? display_url(last_url) : t.display_url;
      ErrorKind kind = ErrorKind::request;
      if (t.head_ready) {
        kind = ErrorKind::body;
      } else if (result == CURLE_TOO_MANY_REDIRECTS) {
        kind = ErrorKind::redirect;
      } else if (result == CURLE_URL_MALFORMAT) {
        kind = redirects > 0 ? ErrorKind::redirect : ErrorKind::builder;
      } else if (result == CURLE_UNSUPPORTED_PROTOCOL && !is_http_url(last_url)) {
        // A redirect to another scheme. The same code for an http(s) URL is an
        // answer that is no HTTP at all (curl takes it for HTTP/0.9): a
        // failed exchange, like any other.
        kind = redirects > 0 ? ErrorKind::redirect : ErrorKind::builder;
      }
      t.error = Error{kind, error_text(kind, url)};
    }
  }
  notify(t);
}

long Worker::end_silent_transfers(long longest) {
  using namespace std::chrono;
  const auto now = steady_clock::now();
  auto wait = milliseconds(longest);
  std::vector<std::shared_ptr<Transfer>> silent;
  for (const auto& transfer : active_) {
    if (!transfer->idle_timeout) continue;
    {
      // Held by its reader: curl reads nothing from the server meanwhile.
      std::lock_guard lock(transfer->mutex);
      if (transfer->paused) continue;
    }
    const auto deadline = transfer->heard_at + *transfer->idle_timeout;
    if (deadline <= now) {
      silent.push_back(transfer);
    } else {
      // Rounded up, so the poll never wakes just before the deadline.
      wait = std::min(wait, ceil<milliseconds>(deadline - now));
    }
  }
  for (const auto& transfer : silent) finish(transfer, CURLE_OPERATION_TIMEDOUT, false);
  return static_cast<long>(wait.count());
}

void Worker::run() {
  std::vector<std::pair<Command, std::shared_ptr<Transfer>>> commands;
  while (!stopping_) {
    {
      std::lock_guard lock(commands_mutex_);
      commands.swap(commands_);
    }
    for (auto& [command, transfer] : commands) {
      switch (command) {
        case Command::add: start(transfer); break;
        case Command::cancel:
          // `done` is written on this thread only.
          if (!transfer->done) finish(transfer, CURLE_ABORTED_BY_CALLBACK, true);
          break;
        case Command::resume: {
          bool resume = false;
          {
            std::lock_guard lock(transfer->mutex);
            resume = transfer->paused && transfer->easy != nullptr;
            transfer->paused = false;
          }
          if (resume) {
            // The pause was the reader's: the server's silence counts anew.
            transfer->heard_at = std::chrono::steady_clock::now();
            curl_easy_pause(transfer->easy, CURLPAUSE_CONT);
          }
          break;
        }
      }
    }
    commands.clear();

    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      void* user = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &user);
      CURLcode result = message->data.result;
      auto found = std::find_if(active_.begin(), active_.end(),
                                [&](const auto& t) { return t.get() == user; });
      if (found != active_.end()) {
        auto transfer = *found;  // keep alive while finishing
        finish(transfer, result, false);
      }
    }
    const int wait_ms = static_cast<int>(end_silent_transfers(1000));
    curl_multi_poll(multi_, nullptr, 0, wait_ms, nullptr);
  }
  // The client is going away: whoever still waits gets an error, also for a
  // transfer whose start was still queued.
  while (!active_.empty()) {
    auto transfer = active_.back();
    finish(transfer, CURLE_ABORTED_BY_CALLBACK, true);
  }
  {
    std::lock_guard lock(commands_mutex_);
    commands.swap(commands_);
  }
  for (auto& [command, transfer] : commands) {
    if (!transfer->done) finish(transfer, CURLE_ABORTED_BY_CALLBACK, true);
  }
}

}  // namespace velloscape::platform::http::detail
