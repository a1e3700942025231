#pragma once
// The HTTP client layer: libcurl's multi interface, owned by a client thread;
// results are posted back to the awaiting coroutine's executor. Dropping the
// awaiting side (destroying a BodyStream, or cancelling the awaiting coroutine)
// cancels the transfer.

#include "platform/http/header.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloscape::platform::http {

namespace detail {
struct Transfer;
}

// Where one request of a transfer is about to go: its first request, and the
// request of every redirect it follows, once the connection for it is made and
// before any byte of the request is sent. All of it as curl itself reads and
// connects, so no other reading of the URL can disagree with where it goes.
struct Destination {
  std::string url;      // as curl will ask for it, without user information
  std::string scheme;   // of the connection, lower case: "http" or "https"
  std::string host;     // curl's reading of the URL's host: a name, an IPv4 address or "[IPv6]"
  std::string address;  // the IP address connected to (a proxy's, when one is used)
};

// The text a request is refused with, or nullopt to let it go. Called on a
// client thread.
using DestinationCheck = std::optional<std::string> (*)(const Destination&);

struct Request {
  std::string url;              // absolute http(s) URL, without user information
  std::vector<Header> headers;  // e.g. {"range", "bytes=0-0"}, {"authorization", "Basic ..."}
  // Limit for the whole exchange; none by default.
  std::optional<std::chrono::milliseconds> timeout;
  // The most body bytes taken: a longer body ends the transfer as soon as the
  // bytes beyond arrive (they are never read on), and it fails as a broken
  // body (ErrorKind::body). None by default.
  std::optional<std::uint64_t> body_limit = std::nullopt;
  // The longest wait for the next byte of the answer (head or body), counted
  // from the start and from each byte received. Time in which the reader holds
  // the transfer paused (its stream's buffer is full, its read gate is closed)
  // does not count: only the server's silence does. Running out fails the
  // transfer like a broken connection (ErrorKind::request before the head,
  // ErrorKind::body after). None by default.
  std::optional<std::chrono::milliseconds> idle_timeout = std::nullopt;
  // Asked before each request of the transfer is sent (the first and every
  // redirect's). A refusal ends the transfer there: the server it was
  // connected to receives nothing, and the transfer fails with
  // ErrorKind::refused and the refusal's text. None by default.
  DestinationCheck check_destination = nullptr;
};

struct ResponseHead {
  int status = 0;
  std::string reason;                          // canonical reason phrase of the status ("Not Found")
  std::vector<Header> headers;                 // in arrival order, names lower case
  std::optional<std::uint64_t> content_length; // the announced body length, when there is one
  std::string url;                             // the final URL after redirects

  // The first header of that name (case-insensitive), or null.
  const std::string* header(std::string_view name) const;
};

enum class ErrorKind {
  builder,   // the request could not be built (bad URL, unsupported scheme)
  request,   // connecting or sending failed, or a time limit ran out
  redirect,  // too many redirects, or a redirect that cannot be followed
  body,      // the body failed mid-way
  decode,    // the body could not be decoded (e.g. not JSON, for users that decode)
  refused,   // the request's destination check refused where it was going
};

struct Error {
  ErrorKind kind;
  // What failed: "builder error", "error sending request for url (URL)",
  // "error following redirect for url (URL)", "error decoding response body for
  // url (URL)"; URL serialised without user information; for `refused`, the
  // check's own text. The subsystems put it behind their own words when they
  // tell the page.
  std::string text;
};

// One step of reading a body piece by piece: the next piece, nullopt once the
// body has ended, or the error that cut it short.
using BodyPiece = std::expected<std::optional<std::string>, Error>;

struct Response {
  ResponseHead head;
  std::string body;
};

// A response whose head has arrived and whose body arrives in pieces.
// Destroying it cancels the transfer.
class BodyStream {
 public:
  virtual ~BodyStream() = default;
  virtual const ResponseHead& head() const = 0;
  // The next piece; an error when the transfer fails mid-way (the body is then
  // incomplete).
  virtual boost::asio::awaitable<BodyPiece> next_piece() = 0;
};

// Lets the bodies of the fetches that share it be read only while it is open.
// A fetch that receives body bytes while it is closed stops reading there (its
// connection's flow control then holds the server back) and goes on once it
// opens again. Its owner opens and closes it from any thread.
class ReadGate {
 public:
  void open();
  // Bytes that arrive within `linger` of the closing are still read, so an
  // owner that opens the gate again at once never makes its fetches stop and go.
  void close(std::chrono::steady_clock::duration linger = {});

 private:
  friend bool gate_admits(ReadGate& gate, detail::Transfer& transfer);
  std::mutex mutex_;
  bool open_ = false;
  std::chrono::steady_clock::time_point lingers_until_{};
  std::vector<std::weak_ptr<detail::Transfer>> held_;  // stopped while closed, resumed by open()
};

// What a whole-body fetch takes and when it reads.
struct FetchOptions {
  // When the final answer has another status, the fetch completes with its head
  // and an empty body at once; the body is never read.
  std::optional<int> required_status;
  // When given, the body is read only while the gate is open.
  std::shared_ptr<ReadGate> gate = nullptr;
};

// A fetch begun with Client::start. Dropping it cancels the transfer.
class FetchHandle {
 public:
  virtual ~FetchHandle() = default;
};

// Receives the outcome of a fetch begun with Client::start.
using FetchDone = std::move_only_function<void(std::expected<Response, Error>)>;

// The standard reason phrase of a status code ("Not Found"), or "" for a code
// that has none.
std::string_view canonical_reason(int status);

// A status as people read it: the code, a blank and its reason phrase
// ("404 Not Found"), or "<unknown status code>" for a code that has none.
std::string status_text(int status);

// The text of a failure: "<phrase> for url (<url>)", or the phrase alone when
// `url` is empty. `url` must already be without user information; it is quoted
// as url_in_text gives it.
std::string error_text(ErrorKind kind, std::string_view url);

// A URL as error texts quote it: one of more than 2000 characters keeps its
// first 2000 and ends in "…", so that an 8 MB URL does not make an 8 MB text
// for the page.
std::string url_in_text(std::string_view url);

class Client {
 public:
  struct Options {
    // true: connections are kept and reused (the proxy's shared client);
    // false: a fresh client, every transfer on a new connection that is closed after it.
    bool pooled = true;
    // Client threads, each with its own curl multi handle (and connection pool);
    // transfers are spread over them.
    unsigned threads = 1;
  };

  explicit Client(Options options);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // GET; completes when the response head has arrived.
  boost::asio::awaitable<std::expected<std::unique_ptr<BodyStream>, Error>> open(Request request);
  // GET; completes with the whole body.
  boost::asio::awaitable<std::expected<Response, Error>> fetch(Request request);
  // GET; completes with the whole body, within the limits of `options`.
  boost::asio::awaitable<std::expected<Response, Error>> fetch(Request request, FetchOptions options);
  // GET of the whole body, without a coroutine of its own: `done` runs once with
  // the outcome, on the client thread of `lane` (fetches given the same lane run
  // on the same thread and share its connection pool), or at once on the
  // caller's thread when the request cannot be built (then the handle is null).
  // Once the handle is dropped, `done` runs at most with the cancellation's
  // error, or not at all.
  std::unique_ptr<FetchHandle> start(Request request, FetchOptions options, std::uint64_t lane, FetchDone done);
  // The number of client threads: lanes 0 to threads() - 1 are each a thread of their own.
  unsigned threads() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace velloscape::platform::http
