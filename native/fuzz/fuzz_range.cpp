// A request's Range against the total a probe announces, and the chunks the
// answer is fetched in: the chunks cover exactly the bytes resolved, in order,
// none longer than a chunk, and never past the last byte.
//
// Input: the Range header, the probe's Content-Range and its Content-Length,
// one a line; an empty or missing line is a header not sent.
#include "proxy/chunk_list.hpp"
#include "proxy/range_headers.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace http = velloscape::platform::http;
namespace proxy = velloscape::proxy;

namespace {

// Chunks walked at most per input: 2 GiB, far past any range worth walking whole.
constexpr std::uint64_t walk_limit = 4096;

std::vector<std::string_view> lines(std::string_view input) {
  std::vector<std::string_view> out;
  while (out.size() < 3) {
    auto end = input.find('\n');
    out.push_back(input.substr(0, end));
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = lines(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<http::Header> request;
  if (!parts[0].empty()) request.push_back({"Range", std::string(parts[0])});
  http::ResponseHead probe;
  probe.status = 206;
  if (parts.size() > 1 && !parts[1].empty()) probe.headers.push_back({"content-range", std::string(parts[1])});
  if (parts.size() > 2 && !parts[2].empty()) probe.headers.push_back({"content-length", std::string(parts[2])});

  auto total = proxy::total_from_probe(probe);
  if (!total) return 0;
  if (*total == 0) std::abort();
  proxy::ByteRange bytes = proxy::resolve_range(proxy::range_text(request), *total);
  if (bytes.end >= *total) std::abort();

  proxy::ChunkList chunks(bytes.start, bytes.end);
  const bool empty = bytes.start > bytes.end;
  std::uint64_t next_start = bytes.start;
  for (std::uint64_t walked = 0; walked < walk_limit; ++walked) {
    auto chunk = chunks.next();
    if (!chunk) {
      // Only an empty range has no chunks; any other ends with the chunk that
      // reaches its last byte.
      if (!empty || walked != 0) std::abort();
      return 0;
    }
    if (empty || chunk->start != next_start || chunk->end < chunk->start || chunk->end > bytes.end ||
        chunk->end - chunk->start >= proxy::PROXY_CHUNK_SIZE) {
      std::abort();
    }
    if (chunk->end == bytes.end) {
      if (chunks.next()) std::abort();
      return 0;
    }
    // Every chunk but the last is whole.
    if (chunk->end - chunk->start != proxy::PROXY_CHUNK_SIZE - 1) std::abort();
    next_start = chunk->end + 1;
  }
  return 0;
}
