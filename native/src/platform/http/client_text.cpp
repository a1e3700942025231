// Texts of the HTTP client: reason phrases, error texts, the URL as error texts show it.
#include "platform/ascii.hpp"
#include "platform/http/client.hpp"
#include "platform/http/client_transfer.hpp"
#include "platform/url/url.hpp"

namespace velloscape::platform::http {

// Maps a status code to its reason phrase; any code not listed, such as 299 or a negative value,
// gives an empty view, which callers take as unknown. The phrases are string literals, so the
// returned views never dangle.
std::string_view canonical_reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

std::string status_text(int status) {
  std::string_view reason = canonical_reason(status);
  // For example, 404 gives "404 Not Found", and 299, having no phrase, gives "299 <unknown status
  // code>".
  return std::to_string(status) + " " + std::string(reason.empty() ? "<unknown status code>" : reason);
}

std::string error_text(ErrorKind kind, std::string_view url) {
  std::string text;
  switch (kind) {
    case ErrorKind::builder: text = "builder error"; break;
    case ErrorKind::request: text = "error sending request"; break;
    case ErrorKind::redirect: text = "error following redirect"; break;
    case ErrorKind::body:
    case ErrorKind::decode: text = "error decoding response body"; break;
    case ErrorKind::refused: text = "request refused"; break;
  }
  if (!url.empty()) {
    text += " for url (";
    text += url_in_text(url);
    text += ")";
  }
  return text;
}

std::string url_in_text(std::string_view url) {
  // The limit is in characters, not bytes: a multi-byte character counts once.
  constexpr std::size_t longest = 2000;
  // Characters are counted by their first byte, so a cut never splits one.
  auto starts_character = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
  std::size_t characters = 0;
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (!starts_character(url[i])) continue;
    // The check runs on reaching a character's first byte with the count already at the limit, so
    // a URL of exactly 2000 characters leaves the loop and comes back whole, while one of 2001 is
    // cut before the 2001st character's first byte and ends in an ellipsis.
    if (characters == longest) return std::string(url.substr(0, i)) + "\u2026";
    ++characters;
  }
  return std::string(url);
}

namespace detail {

std::string display_url(std::string_view text) {
  // A URL the parser reads is shown in its serialised form without credentials; the rest of this
  // function handles text it rejects.
  if (auto parsed = url::parse(text)) return parsed->href_without_credentials();
  // Not a URL we can read: still never show what looks like user information.
  std::string_view url = text;
  auto scheme_end = url.find("://");
  // Without "://" there is no authority to strip, so the text is returned unchanged.
  if (scheme_end == std::string_view::npos) return std::string(url);
  std::string out = ascii::lowercase(url.substr(0, scheme_end));
  out += "://";
  std::string_view rest = url.substr(scheme_end + 3);
  // The authority runs up to the first '/', '?' or '#'; npos means the whole rest is authority.
  std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  // User information is never shown: it may hold a password.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  out += ascii::lowercase(authority);
  if (authority_end == std::string_view::npos) {
    out += "/";
  } else {
    if (rest[authority_end] != '/') out += "/";
    out += rest.substr(authority_end);
  }
  return out;
}

}  // namespace detail

}  // namespace velloscape::platform::http
