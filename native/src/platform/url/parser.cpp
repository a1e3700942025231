// The URL parser's state machine, walking the input byte by byte. Non-ASCII
// bytes are always percent-encoded or handed to host parsing, so working on
// UTF-8 bytes gives the same result as working on code points.

#include <algorithm>
#include <cstdint>

#include "platform/ascii.hpp"
#include "platform/url/host.hpp"
#include "platform/url/percent_encoding.hpp"
#include "platform/url/url.hpp"

namespace velloscape::platform::url {

namespace {

// Each step handles the byte at p_ in the current state. A state that does not consume its byte
// decrements p_, and because run() increments p_ after every step, the same byte is then seen
// again by the next state.
enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

bool is_single_dot(std::string_view s) {
  return s == "." || ascii::equals_ignoring_case(s, "%2e");
}

// Segments are compared in their percent-encoded form, so ".%2E" and "%2e." count as ".." too.
bool is_double_dot(std::string_view s) {
  return s == ".." || ascii::equals_ignoring_case(s, ".%2e") || ascii::equals_ignoring_case(s, "%2e.") || ascii::equals_ignoring_case(s, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && ascii::is_letter(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && ascii::is_letter(s[0]) && s[1] == ':';
}

// A drive letter counts only when it is followed by the end or a separator: "c:/x" and "c:"
// qualify, "c:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// Drops the last path segment, but keeps a file: URL's lone drive letter.
void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0])) {
    return;
  }
  if (!url.path.empty()) url.path.pop_back();
}

// Removes leading and trailing C0 controls and spaces, and every tab and newline.
std::string preprocess(std::string_view input) {
  // Bytes up to 0x20 are trimmed only at the ends, while tabs and newlines are removed everywhere:
  // " a\tb c " becomes "ab c".
  const auto trimmed = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && trimmed(input.front())) input.remove_prefix(1);
  while (!input.empty() && trimmed(input.back())) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

class Parser {
 public:
  // base may be null; input without a scheme then fails in no_scheme.
  Parser(std::string input, const Url* base) : input_(std::move(input)), base_(base) {}

  std::optional<Url> run() {
    // After the last byte, step runs once more with eof. A step that rewinds p_ at eof makes the
    // next state see eof again, so several states can react to the end.
    for (;; ++p_) {
      const int c = p_ < static_cast<std::ptrdiff_t>(input_.size())
                        ? static_cast<unsigned char>(input_[static_cast<std::size_t>(p_)])
                        : eof;
      if (!step(c)) return std::nullopt;
      if (p_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
    }
    return std::move(url_);
  }

 private:
  static constexpr int eof = -1;

  // remaining() is the text after the current byte, from_pointer() includes it. Both are empty
  // once p_ passes the end.
  std::string_view remaining() const {
    const auto next = static_cast<std::size_t>(p_ + 1);
    return next <= input_.size() ? std::string_view(input_).substr(next) : std::string_view();
  }

  std::string_view from_pointer() const {
    const auto here = static_cast<std::size_t>(p_);
    return here <= input_.size() ? std::string_view(input_).substr(here) : std::string_view();
  }

  bool special() const { return is_special_scheme(url_.scheme); }

  // One step of the state machine for the byte `c` (or eof); false on failure.
  bool step(int c) {
    switch (state_) {
      case State::scheme_start:
        if (ascii::is_letter(c)) {
          buffer_ += ascii::to_lower(static_cast<char>(c));
          state_ = State::scheme;
        } else {
          state_ = State::no_scheme;
          // At the first byte this sets p_ to -1; the loop's increment brings it back to 0, which
          // is why p_ is signed.
          --p_;
        }
        return true;

      case State::scheme:
        if (ascii::is_letter(c) || ascii::is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer_ += ascii::to_lower(static_cast<char>(c));
        } else if (c == ':') {
          url_.scheme = std::move(buffer_);
          buffer_.clear();
          if (url_.scheme == "file") {
            state_ = State::file;
          } else if (special() && base_ && base_->scheme == url_.scheme) {
            // A special scheme equal to the base's may still be relative, as "http:foo" is against
            // an http base.
            state_ = State::special_relative_or_authority;
          } else if (special()) {
            state_ = State::special_authority_slashes;
          } else if (remaining().starts_with('/')) {
            // The slash is consumed here, so path_or_authority sees the byte after it; a
            // non-special scheme without a slash, such as "mailto:x", takes the opaque-path
            // branch.
            state_ = State::path_or_authority;
            ++p_;
          } else {
            url_.opaque_path = "";
            state_ = State::opaque_path;
          }
        } else {
          // Not a scheme after all: start over without one.
          buffer_.clear();
          state_ = State::no_scheme;
          // p_ is set to -1 so the loop restarts at byte 0 and the bytes taken for a scheme are
          // read again as a relative reference.
          p_ = -1;
        }
        return true;

      case State::no_scheme:
        // Without a base, or against an opaque-path base unless the input starts with "#", the
        // input cannot be resolved. "#f" against "mailto:x" keeps the path and query and sets a
        // new fragment.
        if (!base_ || (base_->has_opaque_path() && c != '#')) return false;
        if (base_->has_opaque_path()) {
          url_.scheme = base_->scheme;
          url_.opaque_path = base_->opaque_path;
          url_.query = base_->query;
          url_.fragment = "";
          state_ = State::fragment;
        } else if (base_->scheme != "file") {
          state_ = State::relative;
          --p_;
        } else {
          state_ = State::file;
          --p_;
        }
        return true;

      case State::special_relative_or_authority:
        // Two slashes after a same-scheme special prefix begin an authority; anything else is
        // relative to the base.
        if (c == '/' && remaining().starts_with('/')) {
          state_ = State::special_authority_ignore_slashes;
          ++p_;
        } else {
          state_ = State::relative;
          --p_;
        }
        return true;

      case State::path_or_authority:
        if (c == '/') {
          state_ = State::authority;
        } else {
          state_ = State::path;
          --p_;
        }
        return true;

      case State::relative:
        // Without a leading slash, the base's authority, path and query are copied. "?" replaces
        // the query, "#" keeps the query, and at eof the base is kept whole apart from its
        // fragment.
        url_.scheme = base_->scheme;
        if (c == '/' || (special() && c == '\\')) {
          state_ = State::relative_slash;
        } else {
          copy_authority_from_base();
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query = "";
            state_ = State::query;
          } else if (c == '#') {
            url_.fragment = "";
            state_ = State::fragment;
          } else if (c != eof) {
            url_.query.reset();
            // Other bytes drop the base's last segment: "b" against "/a/c" gives "/a/b".
            shorten_path(url_);
            state_ = State::path;
            --p_;
          }
        }
        return true;

      case State::relative_slash:
        if (special() && (c == '/' || c == '\\')) {
          state_ = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state_ = State::authority;
        } else {
          copy_authority_from_base();
          state_ = State::path;
          --p_;
        }
        return true;

      case State::special_authority_slashes:
        state_ = State::special_authority_ignore_slashes;
        // Special URLs tolerate missing slashes: in "http:example.com" the byte is stepped back
        // and handed to the next state.
        if (c == '/' && remaining().starts_with('/')) {
          ++p_;
        } else {
          --p_;
        }
        return true;

      case State::special_authority_ignore_slashes:
        // Any run of "/" or "\" is skipped before the authority.
        if (c != '/' && c != '\\') {
          state_ = State::authority;
          --p_;
        }
        return true;

      case State::authority:
        return authority_step(c);

      case State::host:
        return host_step(c);

      case State::port:
        if (ascii::is_digit(c)) {
          buffer_ += static_cast<char>(c);
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
          if (!buffer_.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer_) {
              // The overflow check runs on every digit, so "65536" fails, while leading zeros are
              // accepted: "080" is port 80.
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535) return false;
            }
            if (default_port(url_.scheme) == port) {
              url_.port.reset();
            } else {
              url_.port = static_cast<std::uint16_t>(port);
            }
            buffer_.clear();
          }
          state_ = State::path_start;
          --p_;
        } else {
          return false;
        }
        return true;

      case State::file:
        return file_step(c);

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state_ = State::file_host;
        } else {
          if (base_ && base_->scheme == "file") {
            url_.host = base_->host;
            // A relative file path inherits the base's drive letter unless the input brings its
            // own.
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
                is_normalized_windows_drive_letter(base_->path[0])) {
              url_.path.push_back(base_->path[0]);
            }
          }
          state_ = State::path;
          --p_;
        }
        return true;

      case State::file_host:
        if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p_;
          if (is_windows_drive_letter(buffer_)) {
            // "file://C:/x" is a drive letter, not a host; the buffer becomes
            // the first path segment.
            state_ = State::path;
          } else if (buffer_.empty()) {
            url_.host = "";
            state_ = State::path_start;
          } else {
            auto host = parse_host(buffer_, !special());
            if (!host) return false;
            // "localhost" is stored as the empty host.
            if (*host == "localhost") host = "";
            url_.host = std::move(host);
            buffer_.clear();
            state_ = State::path_start;
          }
        } else {
          buffer_ += static_cast<char>(c);
        }
        return true;

      case State::path_start:
        if (special()) {
          state_ = State::path;
          // Special URLs swallow one leading "/" or "\"; any other byte is handed to the path
          // state.
          if (c != '/' && c != '\\') --p_;
        } else if (c == '?') {
          url_.query = "";
          state_ = State::query;
        } else if (c == '#') {
          url_.fragment = "";
          state_ = State::fragment;
        } else if (c != eof) {
          state_ = State::path;
          if (c != '/') --p_;
        }
        return true;

      case State::path:
        path_step(c);
        return true;

      case State::opaque_path:
        if (c == '?') {
          url_.query = "";
          state_ = State::query;
        } else if (c == '#') {
          url_.fragment = "";
          state_ = State::fragment;
        } else if (c == ' ') {
          // A space right before the query or fragment is escaped so that it
          // survives serialisation.
          const auto rest = remaining();
          *url_.opaque_path += (rest.starts_with('?') || rest.starts_with('#')) ? "%20" : " ";
        } else if (c != eof) {
          const char ch = static_cast<char>(c);
          percent_encode_append(*url_.opaque_path, std::string_view(&ch, 1), EncodeSet::c0_control);
        }
        return true;

      case State::query:
        // Query bytes are buffered and encoded in one go at "#" or the end, with the encode set
        // chosen by whether the scheme is special.
        if (c == '#' || c == eof) {
          percent_encode_append(*url_.query, buffer_,
                                special() ? EncodeSet::special_query : EncodeSet::query);
          buffer_.clear();
          if (c == '#') {
            url_.fragment = "";
            state_ = State::fragment;
          }
        } else {
          buffer_ += static_cast<char>(c);
        }
        return true;

      case State::fragment:
        if (c != eof) {
          const char ch = static_cast<char>(c);
          percent_encode_append(*url_.fragment, std::string_view(&ch, 1), EncodeSet::fragment);
        }
        return true;
    }
    // Only reached for a state value outside the enum; it counts as failure.
    return false;
  }

  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  bool authority_step(int c) {
    if (c == '@') {
      // Everything up to the last "@" is user information; an earlier "@"
      // belongs to it.
      if (at_sign_seen_) buffer_.insert(0, "%40");
      // In "a@b@host", the first "@" puts "a" in the username. At the second "@", "%40" is put in
      // front of the buffered "b" and added after it, so the username holds "a%40b".
      at_sign_seen_ = true;
      for (char ch : buffer_) {
        // Only the first ":" separates username from password; later ones are encoded into the
        // password.
        if (ch == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        percent_encode_append(password_token_seen_ ? url_.password : url_.username,
                              std::string_view(&ch, 1), EncodeSet::userinfo);
      }
      buffer_.clear();
    } else if (c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
      if (at_sign_seen_ && buffer_.empty()) return false;
      p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::host;
    } else {
      buffer_ += static_cast<char>(c);
    }
    return true;
  }

  bool host_step(int c) {
    // Inside brackets, ":" belongs to the IPv6 address and does not start a port.
    if (c == ':' && !inside_brackets_) {
      if (buffer_.empty()) return false;
      auto host = parse_host(buffer_, !special());
      if (!host) return false;
      url_.host = std::move(host);
      buffer_.clear();
      state_ = State::port;
    } else if (c == eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
      --p_;
      // Only special URLs require a host; a non-special one passes the empty buffer on to
      // parse_host.
      if (special() && buffer_.empty()) return false;
      auto host = parse_host(buffer_, !special());
      if (!host) return false;
      url_.host = std::move(host);
      buffer_.clear();
      state_ = State::path_start;
    } else {
      if (c == '[') inside_brackets_ = true;
      if (c == ']') inside_brackets_ = false;
      buffer_ += static_cast<char>(c);
    }
    return true;
  }

  bool file_step(int c) {
    // The scheme and an empty host are set on every call, since this state is entered both from
    // "file:" and from a file base.
    url_.scheme = "file";
    url_.host = "";
    if (c == '/' || c == '\\') {
      state_ = State::file_slash;
    } else if (base_ && base_->scheme == "file") {
      url_.host = base_->host;
      url_.path = base_->path;
      url_.query = base_->query;
      if (c == '?') {
        url_.query = "";
        state_ = State::query;
      } else if (c == '#') {
        url_.fragment = "";
        state_ = State::fragment;
      } else if (c != eof) {
        url_.query.reset();
        if (!starts_with_windows_drive_letter(from_pointer())) {
          shorten_path(url_);
        } else {
          url_.path.clear();
        }
        state_ = State::path;
        --p_;
      }
    } else {
      state_ = State::path;
      --p_;
    }
    return true;
  }

  void path_step(int c) {
    const bool slash = c == '/' || (special() && c == '\\');
    if (c == eof || slash || c == '?' || c == '#') {
      // At eof, "/a/b/.." pops "b" and then adds an empty segment, giving "/a/"; before a slash
      // the empty segment is not added.
      if (is_double_dot(buffer_)) {
        shorten_path(url_);
        if (!slash) url_.path.emplace_back();
      } else if (is_single_dot(buffer_) && !slash) {
        // A "." at the end leaves a trailing empty segment, while "." before a slash is dropped
        // entirely.
        url_.path.emplace_back();
      } else if (!is_single_dot(buffer_)) {
        if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
          // The first segment of a file URL, such as "C|", is normalised to "C:".
          buffer_[1] = ':';
        }
        url_.path.push_back(buffer_);
      }
      buffer_.clear();
      if (c == '?') {
        url_.query = "";
        state_ = State::query;
      } else if (c == '#') {
        url_.fragment = "";
        state_ = State::fragment;
      }
    } else {
      const char ch = static_cast<char>(c);
      // Bytes are encoded as they arrive, so the dot checks above compare against the encoded
      // segment.
      percent_encode_append(buffer_, std::string_view(&ch, 1), EncodeSet::path);
    }
  }

  // The preprocessed input that p_ indexes; no step modifies it.
  std::string input_;
  const Url* base_;
  Url url_;
  State state_ = State::scheme_start;
  // Holds the scheme, user information, host, port, path segment or query in progress, depending
  // on the state. Each is cleared when it is consumed.
  std::string buffer_;
  // Signed so that it can stand at -1 before a restart or a first-byte rewind.
  std::ptrdiff_t p_ = 0;
  // These three flags belong to the authority and host states; each Parser handles one input, so
  // they are never reset.
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  // "file" is special but has no default port, so it falls through to nullopt.
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const {
  return is_special_scheme(scheme);
}

std::optional<Url> parse(std::string_view input, const Url* base) {
  // Each call trims and strips the input, then builds a fresh Parser that runs it once.
  return Parser(preprocess(input), base).run();
}

}  // namespace velloscape::platform::url
