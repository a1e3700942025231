#include "gate/session_tokens.hpp"

#include "platform/random.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <span>
#include <unordered_set>

namespace velloscape::gate {

namespace {

// SipHash-1-3 with a key drawn when the set is created, so that nobody who
// chooses tokens can predict their buckets and pile them into one.
class KeyedStringHash {
 public:
  KeyedStringHash() {
    std::array<std::uint64_t, 2> key{};
    platform::fill_random_bytes(std::as_writable_bytes(std::span(key)));
    k0_ = key[0];
    k1_ = key[1];
  }

  std::size_t operator()(std::string_view text) const noexcept {
    std::uint64_t v0 = k0_ ^ 0x736f6d6570736575ULL;
    std::uint64_t v1 = k1_ ^ 0x646f72616e646f6dULL;
    std::uint64_t v2 = k0_ ^ 0x6c7967656e657261ULL;
    std::uint64_t v3 = k1_ ^ 0x7465646279746573ULL;
    auto round = [&] {
      v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
      v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
      v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
      v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
    };
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t size = text.size();
    std::size_t whole = size & ~std::size_t{7};
    for (std::size_t i = 0; i < whole; i += 8) {
      std::uint64_t m;
      std::memcpy(&m, data + i, 8);  // little-endian on every platform we build for
      v3 ^= m;
      round();
      v0 ^= m;
    }
    std::uint64_t last = static_cast<std::uint64_t>(size) << 56;
    for (std::size_t i = 0; i < (size & 7); ++i) last |= static_cast<std::uint64_t>(data[whole + i]) << (8 * i);
    v3 ^= last;
    round();
    v0 ^= last;
    v2 ^= 0xff;
    round();
    round();
    round();
    return static_cast<std::size_t>(v0 ^ v1 ^ v2 ^ v3);
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
  std::uint64_t k0_ = 0;
  std::uint64_t k1_ = 0;
};

// Lets the proxy test a token given as a view without copying it.
struct TransparentHash {
  using is_transparent = void;
  KeyedStringHash keyed;
  std::size_t operator()(std::string_view text) const noexcept { return keyed(text); }
};

struct SessionTokenSet {
  std::mutex mutex;
  std::unordered_set<std::string, TransparentHash, std::equal_to<>> tokens;
};

SessionTokenSet& init_session_token_set() {
  // Created on first use by whichever user comes first; never destroyed, since
  // proxy requests may still test tokens while the process ends.
  static auto* set = new SessionTokenSet();
  return *set;
}

}  // namespace

void add_session_token(std::string token) {
  if (token.empty()) return;
  auto& set = init_session_token_set();
  std::lock_guard lock(set.mutex);
  set.tokens.insert(std::move(token));
}

bool is_session_token_valid(std::string_view token) {
  if (token.empty()) return false;
  auto& set = init_session_token_set();
  std::lock_guard lock(set.mutex);
  return set.tokens.contains(token);
}

void invalidate_token(std::string_view token) {
  auto& set = init_session_token_set();
  std::lock_guard lock(set.mutex);
  auto found = set.tokens.find(token);
  if (found != set.tokens.end()) set.tokens.erase(found);
}

}  // namespace velloscape::gate
