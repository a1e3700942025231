#pragma once
// The proxy's one HTTP client, process-wide. The handler's
// length probe and every chunk download go through it, so its connection pool
// serves all proxied answers.

#include "platform/http/client.hpp"

namespace velloscape::proxy {

// The client, created on first use (exactly once, also when several requests
// need it at the same moment); it is never replaced or destroyed.
platform::http::Client& shared_http_client();

}  // namespace velloscape::proxy
