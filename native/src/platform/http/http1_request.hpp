#pragma once
// Reading an HTTP/1.x request from bytes already received, apart from the
// connection that receives them.

#include "platform/http/server.hpp"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <expected>

namespace velloscape::platform::http::detail {

using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// Sets the server's limits on a fresh parser: 64 KiB of head, 1 MiB of body.
void limit_request(RequestParser& parser);

// The next request from the bytes in `buffer`, without reading more; what it
// took is consumed. False when they hold no complete request, or a malformed one.
bool parse_received(RequestParser& parser, boost::beast::flat_buffer& buffer);

// One request read whole, as the handler gets it, with what its answer needs.
struct Http1Request {
  ServerRequest request;
  unsigned version = 11;  // 10 or 11
  bool keep_alive = true;
  bool head = false;
};

// The request of a parser that is done; else the status that refuses it.
std::expected<Http1Request, unsigned> take_request(RequestParser& parser);

}  // namespace velloscape::platform::http::detail
