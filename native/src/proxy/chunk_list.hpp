#pragma once
// The ranges a proxied answer is fetched in.

#include <cstdint>
#include <optional>

namespace velloscape::proxy {

inline constexpr std::uint64_t PROXY_CHUNK_SIZE = 524288;

// One inclusive byte range of an upstream video, at most PROXY_CHUNK_SIZE long.
struct ChunkRange {
  std::uint64_t start;
  std::uint64_t end;
  friend bool operator==(const ChunkRange&, const ChunkRange&) = default;
};

// The answer's ranges, produced on demand from the first and last byte: an
// upstream may claim a total near 2^64, so the list is never built whole.
class ChunkList {
 public:
  ChunkList(std::uint64_t first, std::uint64_t last) : next_(first), last_(last) {}
  std::optional<ChunkRange> next();

 private:
  std::uint64_t next_;
  std::uint64_t last_;
  bool done_ = false;
};

}  // namespace velloscape::proxy
