// Measures the chunk stream alone (no server in front): drains one upstream
// range through it and prints MB/s, so the fetching side's ceiling can be told
// apart from the serving side's.
//
//   chunk_stream_bench URL LAST_BYTE [STREAMS]
#include "proxy/chunk_stream.hpp"
#include "platform/runtime/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

namespace asio = boost::asio;
using namespace velloscape;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s URL LAST_BYTE [STREAMS]\n", argv[0]);
    return 2;
  }
  std::string url = argv[1];
  std::uint64_t last = std::strtoull(argv[2], nullptr, 10);
  int streams = argc > 3 ? std::atoi(argv[3]) : 1;

  auto start = std::chrono::steady_clock::now();
  std::vector<std::future<std::uint64_t>> done;
  for (int i = 0; i < streams; ++i) {
    auto promise = std::make_shared<std::promise<std::uint64_t>>();
    done.push_back(promise->get_future());
    asio::co_spawn(
        platform::runtime::shared(),
        [url, last, promise]() -> asio::awaitable<void> {
          auto stream = proxy::make_chunk_stream(proxy::ChunkList(0, last), url);
          std::uint64_t bytes = 0;
          for (;;) {
            auto piece = co_await stream->next();
            if (!piece || !*piece) break;
            bytes += (*piece)->size();
          }
          promise->set_value(bytes);
        },
        asio::detached);
  }
  std::uint64_t total = 0;
  for (auto& f : done) total += f.get();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d stream(s): %.0f MB/s (%llu bytes in %.3f s)\n", streams, total / seconds / 1e6,
              static_cast<unsigned long long>(total), seconds);
  std::fflush(stdout);
  _exit(0);
}
