/*
 * Gives tests temporary folders, free loopback ports and an nginx server. Each NginxServer writes
 * an nginx.conf into its own new folder, starts nginx on it through nginx_process, and waits until
 * the port accepts connections. The destructor stops the process and deletes the folder. The
 * access log is read by polling.
 */
#include "support/nginx_server.hpp"

#include "support/nginx_process.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace velloscape::test {

namespace fs = std::filesystem;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Tries up to 100 random suffixes below 1000000000. create_directory returns false when the name
// exists, so a clash just draws again. The shared generator is locked so that threads can call
// this together. It throws once every attempt has clashed.
fs::path new_temporary_folder(const std::string& prefix) {
  static std::mt19937_64 random{std::random_device{}()};
  static std::mutex mutex;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t suffix;
    {
      std::lock_guard lock(mutex);
      suffix = random();
    }
    fs::path folder = fs::temp_directory_path() / (prefix + std::to_string(suffix % 1000000000));
    if (fs::create_directory(folder)) return folder;
  }
  throw std::runtime_error("cannot create a temporary folder");
}

}  // namespace

TempFolder::TempFolder() : path_(new_temporary_folder("velloscape-test-")) {}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

int free_loopback_port() {
  asio::io_context context;
  // Binding port 0 lets the system pick a port. The acceptor closes on return, so the port is free
  // for nginx to bind.
  tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  return acceptor.local_endpoint().port();
}

// Tries to connect every 20 ms for up to 10 seconds. FAIL() records a fatal failure and returns
// only from this function, so the caller goes on.
void wait_for_port(int port) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  asio::io_context context;
  tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<std::uint16_t>(port));
  while (std::chrono::steady_clock::now() < deadline) {
    tcp::socket socket(context);
    boost::system::error_code error;
    socket.connect(endpoint, error);
    if (!error) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  FAIL() << "nothing listens on port " << port;
}

// "daemon off" and "master_process off" keep nginx as one foreground process, so the pid it
// reports is the server itself. The pid file, logs and every temp path live in the folder and pass
// through server_path. http_extra goes into the http block, and server_body goes after the listen
// line.
NginxServer::NginxServer(const std::string& server_body, const std::string& http_extra)
    : folder_(new_temporary_folder("velloscape-nginx-")), port_(free_loopback_port()) {
  auto at = [&](const char* name) { return server_path(folder_ / name); };
  std::ofstream config(folder_ / "nginx.conf");
  config << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "pid " << at("nginx.pid") << ";\n"
         << "error_log " << at("error.log") << " info;\n"
         << "events { worker_connections 1024; }\n"
         << "http {\n"
         << "  access_log " << at("access.log") << " combined;\n"
         << "  client_body_temp_path " << at("body") << ";\n"
         << "  proxy_temp_path " << at("proxy") << ";\n"
         << "  fastcgi_temp_path " << at("fastcgi") << ";\n"
         << "  uwsgi_temp_path " << at("uwsgi") << ";\n"
         << "  scgi_temp_path " << at("scgi") << ";\n"
         << "  default_type application/octet-stream;\n"
         << server_text(http_extra) << "\n"
         << "  server {\n    listen 127.0.0.1:" << port_ << ";\n" << server_text(server_body) << "\n  }\n}\n";
  config.close();
  pid_ = start_nginx(folder_);
  wait_for_port(port_);
}

NginxServer::~NginxServer() {
  stop_nginx(pid_, folder_);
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

// `from` is a byte offset into the log. Returns the text after it once that text holds at least
// `lines` newlines, or whatever is there after 10 seconds. For example, from = 120 and lines = 2
// waits for two more complete lines.
std::string NginxServer::await_access_log(std::size_t from, std::size_t lines) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::string log = read_access_log();
    std::string after = log.size() > from ? log.substr(from) : std::string();
    if (static_cast<std::size_t>(std::count(after.begin(), after.end(), '\n')) >= lines ||
        std::chrono::steady_clock::now() > deadline) {
      return after;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace velloscape::test
