#pragma once
// How a test starts and stops nginx on this platform (support/nginx_server.cpp).
#include <filesystem>
#include <string>

namespace velloscape::test {

// A path as the nginx process sees it: on Windows, under Wine, the Unix path.
std::string server_path(const std::filesystem::path& path);

// Configuration text as the nginx process must see it: on Windows every
// absolute Windows path in it becomes the Unix path.
std::string server_text(const std::string& text);

// Starts nginx on <folder>/nginx.conf, logging to <folder>/error.log; its
// process id (0 where the platform gives none).
int start_nginx(const std::filesystem::path& folder);

// Stops it and waits until it is gone.
void stop_nginx(int pid, const std::filesystem::path& folder);

}  // namespace velloscape::test
