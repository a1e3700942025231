#pragma once
// The rate limit of a proxied answer.

#include "platform/http/server.hpp"

#include <cstdint>
#include <memory>

namespace velloscape::proxy {

// The pause per chunk, in whole milliseconds, for a limit of `limit_bps` bytes
// per second.
std::uint64_t delay_ms(std::uint64_t limit_bps);

// Hands the inner source's blocks on unchanged, each no sooner than `delay_ms`
// after it was asked for; the end passes without a pause.
std::unique_ptr<platform::http::BodyPull> throttle_stream(std::unique_ptr<platform::http::BodyPull> inner, std::uint64_t delay_ms);

}  // namespace velloscape::proxy
