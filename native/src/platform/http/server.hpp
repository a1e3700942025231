#pragma once
// The loopback HTTP server: HTTP/1.x with persistent connections (Boost.Beast),
// and cleartext HTTP/2 (nghttp2) for a connection that opens with the client
// preface. It knows nothing of routes or video: a Handler turns each request
// into an answer, whose body is either a whole text or a source of blocks that
// the server pulls one at a time while it can send.

#include "platform/http/client.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velloscape::platform::http {

struct ServerRequest {
  std::string method;           // as sent ("GET", "OPTIONS", an extension method)
  std::string target;           // origin form: path and query ("/_videoproxy?url=...")
  std::vector<Header> headers;  // in arrival order, names as sent (lower case on HTTP/2)

  // The target up to the first "?".
  std::string_view path() const;
  // The first header of that name (case-insensitive), or null.
  const std::string* header(std::string_view name) const;
};

// A body produced block by block. The server asks for the next block only once
// it has taken the one before, so a slow client paces the source. Destroying the
// source abandons whatever it has in flight: the server does so as soon as it
// notices that the client went away, or when it drops a HEAD answer's body.
class BodyPull {
 public:
  virtual ~BodyPull() = default;
  // The next block; an error when the body fails mid-way (the answer is then
  // cut short: the HTTP/1.x connection closes, the HTTP/2 stream is reset with
  // INTERNAL_ERROR). The error's text is never sent.
  virtual boost::asio::awaitable<BodyPiece> next() = 0;
};

struct ServerResponse {
  int status = 200;
  // Sent in this order, after the status line; names as given (lower-cased on
  // HTTP/2). The server adds "content-length" for a whole-text body that lacks
  // it, and "date".
  std::vector<Header> headers;
  std::variant<std::string, std::unique_ptr<BodyPull>> body;

  const std::string* header(std::string_view name) const;
};

class Handler {
 public:
  virtual ~Handler() = default;
  // Called for every request, concurrently from several connections (and for
  // the streams of one HTTP/2 connection). Cancelled when the client goes away.
  virtual boost::asio::awaitable<ServerResponse> handle(ServerRequest request) = 0;
};

struct ServerOptions {
  // The log target of the "accept error: " records.
  std::string log_target = "velloscape::http::server";
  // When set, an accepted socket keeps at most this many bytes that its client
  // has not taken yet (where the system can bound it); a body's next block is
  // then asked for only once a slow client has nearly caught up.
  std::optional<int> unsent_limit;
};

// The serving loop: accepts connections on `acceptor` for ever, each served by
// a task of its own on the acceptor's execution context. Accepted sockets keep
// the system's options. Never returns.
boost::asio::awaitable<void> serve(boost::asio::ip::tcp::acceptor acceptor,
                                   std::shared_ptr<Handler> handler, ServerOptions options = {});

// Serves one accepted connection until the client closes it or an error ends
// it; HTTP/2 when it opens with the client preface, else HTTP/1.x. The socket's
// executor must be a strand (or otherwise serialise its handlers).
boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket,
                                              std::shared_ptr<Handler> handler);

}  // namespace velloscape::platform::http
