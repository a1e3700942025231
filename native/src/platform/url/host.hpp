#pragma once
// Host parsing: domains (through IDNA), IPv4 in all its number forms, IPv6 and
// opaque hosts of non-special schemes. Hosts come back in their serialised form.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velloscape::platform::url {

// Parses `input` (still percent-encoded, as it stood in the URL) into the
// serialised host; nullopt when the host is invalid. `is_opaque` is set for
// non-special schemes.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

std::optional<std::uint32_t> parse_ipv4(std::string_view input);
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input);

std::string serialize_ipv4(std::uint32_t address);
// Lower-case hex pieces, the first longest run of two or more zero pieces as "::".
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address);

}  // namespace velloscape::platform::url
