/*
 * Answers get_proxy_port with the bound port as a JSON number.
 */
#include "proxy/proxy_port.hpp"

namespace velloscape::proxy {

platform::CommandAnswer get_proxy_port(const ProxyPort& port) { return nlohmann::json(port.value); }

}  // namespace velloscape::proxy
