/*
 * Turns a host string into its serialised form by one of three paths. Bracketed input is parsed as
 * IPv6 and re-serialised. An opaque host is checked for forbidden bytes and C0-percent-encoded.
 * Any other host is percent-decoded, repaired to valid UTF-8, converted to ASCII by
 * domain_to_ascii and checked against the stricter domain byte set. A domain whose last label
 * looks numeric must then parse as IPv4, or the whole host fails.
 */
#include "platform/url/host.hpp"

#include <vector>

#include "platform/ascii.hpp"
#include "platform/url/idna.hpp"
#include "platform/url/percent_encoding.hpp"
#include "platform/utf8.hpp"

namespace velloscape::platform::url {

namespace {

bool is_forbidden_host_byte(unsigned char b) {
  switch (b) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_byte(unsigned char b) {
  // The domain set adds the C0 controls, "%" and DEL to the host set. It is checked after
  // decoding, so a "%" left at that point is refused.
  return is_forbidden_host_byte(b) || b <= 0x1F || b == '%' || b == 0x7F;
}

// The result always has at least one element, so callers may use back(): "" gives [""] and "a..b"
// gives ["a", "", "b"].
std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

// One part of an IPv4 address: decimal, "0x" hex or leading-zero octal. Values
// beyond 32 bits are clamped; the caller refuses them anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    // The prefix checks need two characters, so a lone "0" stays decimal. "010" is octal 8, "08"
    // fails on the digit 8, and a bare "0x" leaves nothing to read and yields 0.
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    const int digit = ascii::hex_digit_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = value * radix + digit;
    // The clamp keeps value * radix within 64 bits while staying above every limit parse_ipv4
    // accepts.
    if (value > 0xFFFFFFFFFFull) value = 0xFFFFFFFFFFull;
  }
  return value;
}

bool ends_in_a_number(std::string_view input) {
  auto parts = split_on_dots(input);
  // One trailing dot is ignored, so "1.2.3.4." is judged by "4"; an input of just "" is not a
  // number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  // Any all-decimal last label counts, however large, and so does a hex or octal one. parse_ipv4
  // then decides, so "foo.1" makes the whole host invalid.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

}  // namespace

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  auto parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    const auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::size_t n = numbers.size();
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - n)))) return std::nullopt;
  std::uint64_t address = numbers.back();
  // The first number lands in bits 24 to 31, the second in bits 16 to 23, and so on. The last
  // number was already added whole.
  for (std::size_t i = 0; i + 1 < n; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  // compress records the piece index where "::" stood, or -1 when there was none.
  int compress = -1;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) -> char { return i < input.size() ? input[i] : '\0'; };
  const auto eof = [&] { return p >= input.size(); };

  // A leading colon must be part of "::"; a single leading ":" fails.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (!eof()) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits are read per piece. A fifth digit is left unread and then fails the
    // separator check below.
    while (length < 4 && !eof() && ascii::hex_digit_value(at(p)) >= 0) {
      value = value * 16 + static_cast<unsigned>(ascii::hex_digit_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.' && !eof()) {
      // An embedded dotted IPv4 address fills the last two pieces.
      if (length == 0) return std::nullopt;
      // The hex digits just read are rewound and re-read as the first decimal IPv4 number.
      p -= length;
      // An embedded IPv4 address needs two pieces, so it may start no later than piece 6.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!eof()) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (eof() || at(p) < '0' || at(p) > '9') return std::nullopt;
        while (!eof() && ascii::is_digit(at(p))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (!eof() && at(p) == ':') {
      ++p;
      // A colon at the very end, with no piece after it, is invalid.
      if (eof()) return std::nullopt;
    } else if (!eof()) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    // The pieces written after the compression point move to the end of the array. "1::2" becomes
    // [1, 0, 0, 0, 0, 0, 0, 2].
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift) out += '.';
  }
  return out;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of at least two zero pieces is compressed.
  int best_start = -1, best_len = 1;
  // best_len starts at 1, so only runs of two or more zeros qualify. The strict > keeps the first
  // of equal runs: [1,0,0,2,0,0,3,4] gives "[1::2:0:0:3:4]".
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      // At index 0 no earlier piece has written a ":", so both are emitted here; elsewhere the
      // previous piece already wrote one.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const unsigned v = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned d = (v >> shift) & 0xF;
      // Leading zero digits are skipped, and shift 0 always emits a digit, so a zero piece prints
      // as "0".
      if (d || started || shift == 0) {
        out += digits[d];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']') || input.size() < 2) return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  if (is_opaque) {
    for (char c : input) {
      if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return std::nullopt;
    }
    return percent_encode(input, EncodeSet::c0_control);
  }
  // The host is decoded before IDNA, and invalid UTF-8 becomes U+FFFD rather than failing here.
  const auto domain = platform::to_valid_utf8(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  for (char c : *ascii) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return std::nullopt;
  }
  if (ends_in_a_number(*ascii)) {
    const auto v4 = parse_ipv4(*ascii);
    if (!v4) return std::nullopt;
    return serialize_ipv4(*v4);
  }
  return ascii;
}

}  // namespace velloscape::platform::url
