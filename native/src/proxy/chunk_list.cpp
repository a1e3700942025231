#include "proxy/chunk_list.hpp"

namespace velloscape::proxy {

std::optional<ChunkRange> ChunkList::next() {
  if (done_ || next_ > last_) {
    done_ = true;
    return std::nullopt;
  }
  const std::uint64_t start = next_;
  // Compared by difference, so a last byte near 2^64 never makes a step wrap.
  const std::uint64_t end = last_ - start >= PROXY_CHUNK_SIZE - 1 ? start + (PROXY_CHUNK_SIZE - 1) : last_;
  if (end == last_) {
    done_ = true;
  } else {
    next_ = end + 1;
  }
  return ChunkRange{start, end};
}

}  // namespace velloscape::proxy
