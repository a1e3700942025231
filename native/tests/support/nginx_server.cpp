#include "support/nginx_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace velloscape::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "velloscape-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

int free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

void wait_for_port(int port) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (up) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  FAIL() << "nothing listens on port " << port;
}

NginxServer::NginxServer(const std::string& server_body, const std::string& http_extra) {
  std::string pattern = (fs::temp_directory_path() / "velloscape-nginx-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  port_ = free_loopback_port();
  std::ofstream config(folder_ / "nginx.conf");
  config << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "pid " << (folder_ / "nginx.pid").string() << ";\n"
         << "error_log " << (folder_ / "error.log").string() << " info;\n"
         << "events { worker_connections 1024; }\n"
         << "http {\n"
         << "  access_log " << (folder_ / "access.log").string()
         << " combined;\n"
         << "  client_body_temp_path " << (folder_ / "body").string() << ";\n"
         << "  proxy_temp_path " << (folder_ / "proxy").string() << ";\n"
         << "  fastcgi_temp_path " << (folder_ / "fastcgi").string() << ";\n"
         << "  uwsgi_temp_path " << (folder_ / "uwsgi").string() << ";\n"
         << "  scgi_temp_path " << (folder_ / "scgi").string() << ";\n"
         << "  default_type application/octet-stream;\n"
         << http_extra << "\n"
         << "  server {\n    listen 127.0.0.1:" << port_ << ";\n" << server_body << "\n  }\n}\n";
  config.close();
  pid_t child = ::fork();
  if (child == 0) {
    std::string config_path = (folder_ / "nginx.conf").string();
    std::string prefix = folder_.string() + "/";
    ::execlp("nginx", "nginx", "-e", (folder_ / "error.log").c_str(), "-p", prefix.c_str(), "-c",
             config_path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pid_ = child;
  wait_for_port(port_);
}

NginxServer::~NginxServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::string NginxServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string NginxServer::read_access_log() const {
  std::ifstream in(access_log());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace velloscape::test
