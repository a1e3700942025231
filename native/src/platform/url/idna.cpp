#include "platform/url/idna.hpp"

#include "platform/ascii.hpp"

#include <idn2.h>

#include <cstdlib>
#include <memory>

namespace velloscape::platform::url {

namespace {

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool has_ace_label(std::string_view domain) {
  for (;;) {
    const auto dot = domain.find('.');
    const auto label = domain.substr(0, dot);
    if (ascii::equals_ignoring_case(label.substr(0, 4), "xn--")) return true;
    if (dot == std::string_view::npos) return false;
    domain.remove_prefix(dot + 1);
  }
}

int idn2_ascii(const std::string& input, std::string& out) {
  char* raw = nullptr;
  const int rc = idn2_to_ascii_8z(input.c_str(), &raw, IDN2_NONTRANSITIONAL);
  const std::unique_ptr<char, decltype(&std::free)> owned(raw, &std::free);
  if (rc == IDN2_OK && raw != nullptr) out = raw;
  return raw == nullptr && rc == IDN2_OK ? IDN2_MALLOC : rc;
}

// Converts label by label, so that rules libidn2 applies to the whole name
// (hyphens and lengths of plain ASCII labels, the total length) do not refuse a
// name that URL hosts allow.
std::optional<std::string> labelwise_ascii(std::string_view domain) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const auto dot = domain.find('.', start);
    const auto label = domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (is_ascii(label) && !has_ace_label(label)) {
      out += ascii::lowercase(label);
    } else {
      std::string converted;
      if (idn2_ascii(std::string(label), converted) != IDN2_OK) return std::nullopt;
      out += converted;
    }
    if (dot == std::string_view::npos) return out;
    out += '.';
    start = dot + 1;
  }
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  // Plain ASCII names without Punycode labels map to their lower-case form;
  // keeping them out of libidn2 spares them its hyphen and DNS length rules,
  // which URL hosts do not follow.
  if (is_ascii(domain) && !has_ace_label(domain)) {
    auto out = ascii::lowercase(domain);
    if (out.empty()) return std::nullopt;
    return out;
  }
  // A NUL would cut the C string short; such a host is refused anyway.
  if (domain.find('\0') != std::string_view::npos) return std::nullopt;
  std::string out;
  const int rc = idn2_ascii(std::string(domain), out);
  if (rc == IDN2_HYPHEN_STARTEND || rc == IDN2_2HYPHEN || rc == IDN2_TOO_BIG_DOMAIN ||
      rc == IDN2_TOO_BIG_LABEL) {
    auto labelwise = labelwise_ascii(domain);
    if (!labelwise) return std::nullopt;
    out = std::move(*labelwise);
  } else if (rc != IDN2_OK) {
    return std::nullopt;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace velloscape::platform::url
