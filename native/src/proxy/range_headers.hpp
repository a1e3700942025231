#pragma once
// The byte-range headers of a proxied answer: the request's "Range", and the
// total that a probe's "Content-Range" or "Content-Length" announces.

#include "platform/http/client.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloscape::proxy {

// The first and last byte of an answer; start > end gives an empty body.
struct ByteRange {
  std::uint64_t start;
  std::uint64_t end;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The range text of a request: its first "Range" header when that is visible
// ASCII (or tabs), else "bytes=0-".
std::string range_text(const std::vector<platform::http::Header>& headers);

// The bytes a range text asks for out of `total` (at least 1). Only the shape
// "bytes=<a>-<b>" is read; anything else means the whole file, and a part that
// does not read falls back to the start or the last byte.
ByteRange resolve_range(std::string_view range_text, std::uint64_t total);

// The total length that a probe's answer announces: after the first "/" of its
// "Content-Range", or else its "Content-Length"; nullopt when neither reads or
// the total is 0.
std::optional<std::uint64_t> total_from_probe(const platform::http::ResponseHead& head);

// The total after the first "/" of an answer's "Content-Range"; nullopt
// without one, when it does not read, or when it is 0.
std::optional<std::uint64_t> total_from_content_range(const platform::http::ResponseHead& head);

}  // namespace velloscape::proxy
