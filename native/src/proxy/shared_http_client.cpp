#include "proxy/shared_http_client.hpp"

#include "proxy/chunk_memory.hpp"

#include <algorithm>
#include <thread>

namespace velloscape::proxy {

platform::http::Client& init_shared_http_client() {
  // Never destroyed: transfers may still run on its threads while static
  // destructors would. A few client threads share the load of many streams.
  static auto* client = [] {
    tune_allocator_for_chunks();
    return new platform::http::Client(platform::http::Client::Options{
        .pooled = true,
        .threads = std::clamp(std::thread::hardware_concurrency() / 4, 1u, 4u),
    });
  }();
  return *client;
}

}  // namespace velloscape::proxy
