#pragma once
// Percent-encoding and -decoding of URL components, byte by byte over UTF-8.

#include <string>
#include <string_view>

namespace velloscape::platform::url {

// The sets of bytes that each URL component must escape; every set also
// escapes C0 controls and every byte above 0x7E.
enum class EncodeSet {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  form_urlencoded,
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `input` to `out`, replacing each byte of `set` by "%XX" (upper-case hex).
// With `space_as_plus`, a space becomes "+" (form serialisation).
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set,
                           bool space_as_plus = false);
std::string percent_encode(std::string_view input, EncodeSet set);

// Replaces each "%XX" with valid hex digits by its byte; other bytes stay as they are.
std::string percent_decode(std::string_view input);


}  // namespace velloscape::platform::url
