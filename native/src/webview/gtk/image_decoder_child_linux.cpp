// The decoder child's side (image_decoding.hpp): limits first, then the
// picture from standard input, the answer to standard output.
#include "webview/gtk/image_decoding.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

namespace velloscape::webview::gtk {

// The command interfaces this file gives a GTK form.
using namespace commands;

namespace {

std::optional<std::uint64_t> number(const char* text) {
  std::uint64_t value = 0;
  std::string_view view(text);
  auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  if (error != std::errc() || end != view.data() + view.size()) return std::nullopt;
  return value;
}

bool write_all(int fd, const void* data, std::size_t size) {
  auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= std::size_t(n);
  }
  return true;
}

// The whole of standard input, or nothing when it passes the file limit.
std::optional<std::vector<std::uint8_t>> read_input() {
  std::vector<std::uint8_t> bytes;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    if (bytes.size() + std::size_t(n) > max_image_file_bytes) return std::nullopt;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
}

int answer_error(std::string_view text) {
  std::uint32_t status = 1;
  bool written = write_all(STDOUT_FILENO, &status, sizeof status) &&
                 write_all(STDOUT_FILENO, text.data(), text.size());
  return written ? 0 : 3;
}

}  // namespace

int run_image_decoder(int argc, char** argv) {
  // Ends with the app that started it, rather than decoding on for nobody;
  // named for what it does (it was started as /proc/self/exe).
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::prctl(PR_SET_NAME, "velloscape-img");
  auto memory = argc > 3 ? number(argv[2]) : std::nullopt;
  auto seconds = argc > 3 ? number(argv[3]) : std::nullopt;
  if (!memory || !seconds) return 2;
  // The limits hold before a byte of the picture is read. The processor limit
  // also ends a decoder whose app is gone without it.
  rlimit data{*memory, *memory};
  rlimit processor{*seconds, *seconds};
  if (::setrlimit(RLIMIT_DATA, &data) != 0 || ::setrlimit(RLIMIT_CPU, &processor) != 0) return 2;

  auto input = read_input();
  if (!input) return answer_error("failed to decode image: the data could not be read whole");
  auto decoded = decode_pixels(*input);
  input.reset();
  if (!decoded) return answer_error(decoded.error());
  std::uint32_t header[3] = {0, decoded->width, decoded->height};
  bool written = write_all(STDOUT_FILENO, header, sizeof header) &&
                 write_all(STDOUT_FILENO, decoded->rgba.data(), decoded->rgba.size());
  return written ? 0 : 3;
}

}  // namespace velloscape::webview::gtk
