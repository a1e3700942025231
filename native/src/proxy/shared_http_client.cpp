#include "proxy/shared_http_client.hpp"

#include "proxy/chunk_memory.hpp"

#include <algorithm>
#include <thread>

namespace velloscape::proxy {

namespace {

// Client threads for half the cores: with a quarter, 20 and 100 concurrent
// streams got half of a direct download's throughput, as each thread copies
// every byte it receives.
platform::http::Client* init_shared_http_client() {
  tune_allocator_for_chunks();
  return new platform::http::Client(platform::http::Client::Options{
      .pooled = true,
      .threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u),
  });
}

}  // namespace

platform::http::Client& shared_http_client() {
  // Never destroyed: transfers may still run on its threads while static
  // destructors would.
  static platform::http::Client* client = init_shared_http_client();
  return *client;
}

}  // namespace velloscape::proxy
