#include "proxy/shared_http_client.hpp"

#include <algorithm>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace velloscape::proxy {

namespace {

void tune_allocator_for_chunks() {
#ifdef __GLIBC__
  // Every range's bytes are gathered in a fresh 512 KiB block on a client
  // thread and freed on a run-time thread after sending. With glibc's moving
  // mmap threshold and eager heap trimming each block was mapped, zeroed and
  // given back anew, which cost two thirds of the throughput; blocks below
  // 1 MiB now come from the heap, and up to 16 MiB of free heap is kept.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif
}

}  // namespace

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
