#pragma once
// The target of an HTTP/1.1 request line, as a server must accept it: the
// origin form ("/path?query") or the absolute form ("http://host:port/path?query").

#include <string>
#include <string_view>

namespace velloscape::platform::url {

struct RequestTarget {
  std::string authority;    // "host:port" of an absolute form; empty for the origin form
  std::string origin_form;  // the path and query: "/path?query"
};

// An absolute-form target loses its scheme and authority ("http://h/p?q" gives
// "h" and "/p?q"; "http://h?q" gives "/?q"). Any other target is kept as it is.
RequestTarget split_request_target(std::string_view target);

}  // namespace velloscape::platform::url
