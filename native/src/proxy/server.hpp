#pragma once

namespace velloscape::proxy {

// The set-up hook's work: adopts the bound, non-blocking loopback listener
// (a socket descriptor whose ownership passes here) into the shared run time and
// starts the serving loop on it. Returns at once.
void start_proxy_server(int listener_fd);

}  // namespace velloscape::proxy
