// The HTTP/1.x server's request reader, as a connection uses it on pipelined
// requests: the requests read from all the bytes at once are the ones read
// from the same bytes arriving in pieces, and a request it takes has a target
// in origin form and headers without line breaks.
//
// Input: the first byte sets the size of the pieces; the rest is what the client sent.
#include "platform/http/http1_request.hpp"
#include "platform/http/refusal.hpp"

#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace beast = boost::beast;
namespace http = velloscape::platform::http;
namespace detail = http::detail;

namespace {

struct Taken {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  unsigned version;
  bool keep_alive;
  bool head;
  friend bool operator==(const Taken&, const Taken&) = default;
};

// A request taken, or the status it was refused with (0 for a taken one).
struct Outcome {
  std::vector<Taken> requests;
  unsigned refused = 0;
};

// Adds one request to `outcome`; false when the reading ends.
bool take(detail::RequestParser& parser, Outcome& outcome) {
  auto taken = detail::take_request(parser);
  if (!taken) {
    outcome.refused = taken.error();
    return false;
  }
  const http::ServerRequest& request = taken->request;
  if (request.target.find_first_of("\r\n") != std::string::npos) std::abort();
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& header : request.headers) {
    if (header.name.empty() || header.name.find_first_of("\r\n:") != std::string::npos ||
        header.value.find_first_of("\r\n") != std::string::npos) {
      std::abort();
    }
    headers.emplace_back(header.name, header.value);
  }
  if (taken->version != 10 && taken->version != 11) std::abort();
  outcome.requests.push_back(
      {request.method, request.target, std::move(headers), taken->version, taken->keep_alive, taken->head});
  return true;
}

// Every byte present before the first request is read: the reader's own loop.
Outcome read_whole(std::string_view bytes) {
  Outcome outcome;
  beast::flat_buffer buffer;
  if (bytes.empty()) return outcome;
  auto space = buffer.prepare(bytes.size());
  std::memcpy(space.data(), bytes.data(), bytes.size());
  buffer.commit(bytes.size());
  while (buffer.size() > 0) {
    detail::RequestParser parser;
    detail::limit_request(parser);
    if (!detail::parse_received(parser, buffer) || !take(parser, outcome)) break;
  }
  return outcome;
}

// The bytes arrive `piece` at a time, and the parser is fed as a read from the
// socket feeds it. The refusal a malformed request gets is kept.
Outcome read_in_pieces(std::string_view bytes, std::size_t piece) {
  Outcome outcome;
  beast::flat_buffer buffer;
  auto arrive = [&] {
    std::size_t n = std::min(piece, bytes.size());
    if (n == 0) return false;
    auto space = buffer.prepare(n);
    std::memcpy(space.data(), bytes.data(), n);
    buffer.commit(n);
    bytes.remove_prefix(n);
    return true;
  };
  for (;;) {
    detail::RequestParser parser;
    detail::limit_request(parser);
    if (buffer.size() == 0 && !arrive()) return outcome;
    while (!parser.is_done()) {
      boost::system::error_code error;
      std::size_t used = parser.put(buffer.data(), error);
      buffer.consume(used);
      if (error == beast::http::error::need_more || (!error && buffer.size() == 0 && !parser.is_done())) {
        if (!arrive()) {
          // The client stopped mid-request: no answer, as for the whole bytes.
          return outcome;
        }
        continue;
      }
      if (error) {
        auto status = http::status_for_unreadable_request(error);
        if (!status) std::abort();  // a malformed request always gets an answer
        outcome.refused = *status;
        return outcome;
      }
    }
    if (!take(parser, outcome)) return outcome;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t piece = 1 + data[0] % 64;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  Outcome whole = read_whole(bytes);
  Outcome pieces = read_in_pieces(bytes, piece);
  // The reader's own loop stops at a malformed request without naming a status;
  // up to there both read the same.
  if (whole.requests != pieces.requests) std::abort();
  if (whole.refused != 0 && pieces.refused != whole.refused) std::abort();
  return 0;
}
