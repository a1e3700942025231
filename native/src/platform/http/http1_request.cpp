#include "platform/http/http1_request.hpp"

#include "platform/url/request_target.hpp"

namespace velloscape::platform::http::detail {

namespace beast = boost::beast;

void limit_request(RequestParser& parser) {
  parser.header_limit(64 * 1024);
  parser.body_limit(1024 * 1024);
}

bool parse_received(RequestParser& parser, beast::flat_buffer& buffer) {
  boost::system::error_code error;
  while (!parser.is_done() && buffer.size() > 0) {
    std::size_t used = parser.put(buffer.data(), error);
    buffer.consume(used);
    if (error) return false;  // incomplete (need_more) or malformed: nothing more will come
  }
  return parser.is_done();
}

std::expected<Http1Request, unsigned> take_request(RequestParser& parser) {
  // A Transfer-Encoding that does not end in chunked leaves the body's length
  // unknown: where this request ends and the next begins cannot be told.
  if (parser.get().count(beast::http::field::transfer_encoding) > 0 && !parser.chunked()) {
    return std::unexpected(400u);
  }
  auto& message = parser.get();
  Http1Request taken;
  taken.request.method = std::string(message.method_string());
  taken.request.target = url::split_request_target(message.target()).origin_form;
  for (const auto& field : message) {
    taken.request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  taken.version = message.version() >= 11 ? 11 : 10;
  taken.keep_alive = message.keep_alive();
  taken.head = message.method() == beast::http::verb::head;
  return taken;
}

}  // namespace velloscape::platform::http::detail
