#pragma once
// The proxy server's route table and cross-origin layer.

#include "platform/http/server.hpp"
#include "proxy/upstream_limits.hpp"

#include <memory>

namespace velloscape::proxy {

// The route "/_videoproxy" (GET, and HEAD through it) with its fallbacks, every
// answer completed by the cross-origin layer. Immutable, shared by every
// connection.
std::shared_ptr<platform::http::Handler> make_proxy_routes(UpstreamLimits limits = {});

}  // namespace velloscape::proxy
