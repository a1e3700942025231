#pragma once
// A small blocking HTTP/2 client over cleartext TCP (prior knowledge) on
// nghttp2, for tests that need several streams on one connection, a stream's
// reset code, or to reset a stream themselves.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velloscape::test {

struct H2Exchange {
  std::string method = "GET";
  std::string path;
  // Filled in by the client:
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool closed = false;
  std::uint32_t close_code = 0;  // 0: NO_ERROR; 2: INTERNAL_ERROR
  std::optional<std::string> header(const std::string& name) const;
};

class H2TestClient {
 public:
  explicit H2TestClient(int port);
  ~H2TestClient();
  H2TestClient(const H2TestClient&) = delete;
  H2TestClient& operator=(const H2TestClient&) = delete;

  bool connected() const { return fd_ >= 0 && session_ != nullptr; }

  // Sends the requests side by side and waits until all their streams closed
  // (or `seconds` passed, or the connection ended). Returns false on a time-out
  // or a connection failure.
  bool run(std::vector<H2Exchange>& exchanges, double seconds = 120.0);

  // Sends the request, waits until its head and `bytes` of its body arrived
  // and `ready` (when given) holds, then resets the stream (CANCEL) and keeps
  // the connection open.
  bool run_and_cancel(H2Exchange& exchange, std::size_t bytes, double seconds = 120.0,
                      std::function<bool()> ready = {});

  // Sends `count` requests for `path`, each followed at once by its reset
  // (CANCEL), all in one go, then reads what the server sends for `seconds`.
  // Returns the server's SETTINGS_MAX_CONCURRENT_STREAMS (0 when none came).
  std::uint32_t open_and_reset(const std::string& path, int count, double seconds);

 private:
  bool pump_until(const std::vector<H2Exchange*>& exchanges,
                  std::optional<std::size_t> cancel_after, double seconds,
                  const std::function<bool()>& ready = {});

  int fd_ = -1;
  void* session_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace velloscape::test
