#include "proxy/chunk_memory.hpp"

#include "platform/runtime/runtime.hpp"
#include "proxy/chunk_list.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace velloscape::proxy {

namespace asio = boost::asio;

namespace {

std::atomic<long> live_streams{0};
std::atomic<bool> trim_pending{false};

}  // namespace

void return_free_memory_when_idle() {
  if (trim_pending.exchange(true)) return;
  auto timer = std::make_shared<asio::steady_timer>(platform::runtime::shared(), std::chrono::seconds(1));
  timer->async_wait([timer](boost::system::error_code) {
    trim_pending = false;
    if (live_streams.load() != 0) return;
    // Trimming walks every arena: the blocking pool's work, never a run-time thread's.
    asio::post(platform::runtime::blocking_pool(), [] {
#ifdef __GLIBC__
      if (live_streams.load() == 0) malloc_trim(0);
#endif
    });
  });
}

void tune_allocator_for_chunks() {
#ifdef __GLIBC__
  // Every range's bytes are gathered in a fresh block of PROXY_CHUNK_SIZE on a
  // client thread and freed on a run-time thread after sending. With glibc's
  // moving mmap threshold and eager heap trimming each block was mapped, zeroed
  // and given back anew, which cost two thirds of the throughput; blocks up to
  // twice the chunk size now come from the heap, and up to 16 MiB of free heap
  // is kept while answers stream (the rest goes back once they have ended).
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * PROXY_CHUNK_SIZE));
  mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
#endif
}

void chunk_stream_started() { live_streams.fetch_add(1); }

void chunk_stream_ended() {
  if (live_streams.fetch_sub(1) == 1) return_free_memory_when_idle();
}

}  // namespace velloscape::proxy
