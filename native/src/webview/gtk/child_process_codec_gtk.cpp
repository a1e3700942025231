// The image commands' codec on Linux: each picture is decoded by a child
// process (image_decoding.hpp) that the main loop watches, so the window never
// waits for a decoder. The child reads the picture from a file (the page's
// file itself, or an anonymous one holding the page's bytes) and writes its
// answer to another anonymous file, read here once the child has ended and
// only as far as the answer's size and the image budget allow.
#include "webview/gtk/image_decoding.hpp"

#include "platform/file_descriptor.hpp"
#include "platform/utf8.hpp"

#include <gio/gio.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <string.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <thread>

namespace velloscape::webview::gtk {

// The command interfaces this file gives a GTK form.
using namespace commands;

namespace {

using Descriptor = platform::FileDescriptor;
using Decoded = std::expected<std::shared_ptr<Image>, std::string>;

constexpr std::size_t header_size = 12;       // status, width, height
constexpr std::size_t max_error_text = 4096;  // an error answer's text is cut there

std::string decode_failure(std::string_view why) {
  return fmt::format("failed to decode image: {}", why);
}

std::string system_error_text(int code) {
  return std::string(std::strerror(code));
}

bool read_at(int fd, void* data, std::size_t size, off_t offset) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::pread(fd, bytes, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= std::size_t(n);
    offset += n;
  }
  return true;
}

// An anonymous file holding `bytes`, read from its start.
std::expected<Descriptor, std::string> file_of(const std::vector<std::uint8_t>& bytes) {
  Descriptor file(::memfd_create("velloscape-image", MFD_CLOEXEC));
  if (file.get() < 0) return std::unexpected(decode_failure(system_error_text(errno)));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(decode_failure(system_error_text(errno)));
    done += std::size_t(n);
  }
  if (::lseek(file.get(), 0, SEEK_SET) != 0) {
    return std::unexpected(decode_failure(system_error_text(errno)));
  }
  return file;
}

// The page's file, opened once and checked on the open descriptor: a regular
// file within the size limit (a pipe or a device could block or never end).
std::expected<Descriptor, std::string> open_image_file(const std::string& path) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) return std::unexpected(image_file_error(path, system_error_text(errno)));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    return std::unexpected(image_file_error(path, system_error_text(errno)));
  }
  if (!S_ISREG(info.st_mode)) return std::unexpected(image_file_error(path, "not a regular file"));
  if (std::uint64_t(info.st_size) > max_image_file_bytes) {
    return std::unexpected(
        image_file_error(path, fmt::format("it holds {} bytes, more than the {} allowed",
                                           std::uint64_t(info.st_size), max_image_file_bytes)));
  }
  return file;
}

// The child's answer in `output`, taken as an image with room from `budget`.
Decoded read_answer(int output, ImageBudget& budget) {
  struct stat info {};
  if (::fstat(output, &info) != 0 || std::uint64_t(info.st_size) < 4) {
    return std::unexpected(decode_failure("the decoder gave no answer"));
  }
  std::uint64_t size = std::uint64_t(info.st_size);
  std::uint32_t header[3] = {};
  if (!read_at(output, header, std::min<std::uint64_t>(size, header_size), 0)) {
    return std::unexpected(decode_failure("the decoder's answer could not be read"));
  }
  if (header[0] == 1) {
    std::string text(std::min<std::uint64_t>(size - 4, max_error_text), '\0');
    if (!read_at(output, text.data(), text.size(), 4)) {
      return std::unexpected(decode_failure("the decoder's answer could not be read"));
    }
    return std::unexpected(platform::to_valid_utf8(text));
  }
  if (header[0] != 0 || size < header_size || !check_image_size(header[1], header[2]) ||
      size != header_size + std::uint64_t(header[1]) * header[2] * 4) {
    return std::unexpected(decode_failure("the decoder's answer is malformed"));
  }
  auto memory = budget.reserve(size - header_size);
  if (!memory) return std::unexpected(memory.error());
  std::vector<std::uint8_t> rgba(size - header_size);
  if (!read_at(output, rgba.data(), rgba.size(), header_size)) {
    return std::unexpected(decode_failure("the decoder's answer could not be read"));
  }
  return std::make_shared<Image>(header[1], header[2], std::move(rgba), std::move(*memory));
}

class ChildProcessCodec final : public ImageCodec {
 public:
  explicit ChildProcessCodec(ImageDecoderProcess process) : process_(std::move(process)) {}

  void decode(EncodedImage image, ImageBudget budget, Done done) override {
    if (waiting_.size() >= process_.limits.waiting) {
      return done(std::unexpected(
          fmt::format("too many images wait to be decoded ({}); try again once some have answered",
                      waiting_.size())));
    }
    waiting_.push_back(Job{std::move(image), std::move(budget), std::move(done)});
    start_waiting();
  }

 private:
  struct Job {
    EncodedImage image;
    ImageBudget budget;
    Done done;
  };

  // One decoder at work; freed when its child has ended and the job is answered.
  struct Running {
    ChildProcessCodec* codec;
    Job job;
    Descriptor output;
    GSubprocess* child = nullptr;
    guint timer = 0;
    bool timed_out = false;
  };

  void start_waiting() {
    while (running_ < process_.limits.running && !waiting_.empty()) {
      Job job = std::move(waiting_.front());
      waiting_.pop_front();
      start(std::move(job));
    }
  }

  void start(Job job) {
    auto input = std::holds_alternative<ImageFile>(job.image)
                     ? open_image_file(std::get<ImageFile>(job.image).path)
                     : file_of(std::get<std::vector<std::uint8_t>>(job.image));
    job.image = {};  // the child reads its own copy
    if (!input) return job.done(std::unexpected(input.error()));
    Descriptor output(::memfd_create("velloscape-image-answer", MFD_CLOEXEC));
    // The launcher closes what it is given: it gets copies, ours stay ours.
    Descriptor input_for_child(::fcntl(input->get(), F_DUPFD_CLOEXEC, 0));
    Descriptor output_for_child(output.get() < 0 ? -1 : ::fcntl(output.get(), F_DUPFD_CLOEXEC, 0));
    if (input_for_child.get() < 0 || output_for_child.get() < 0) {
      return job.done(std::unexpected(decode_failure(system_error_text(errno))));
    }

    std::vector<std::string> arguments = process_.command;
    arguments.push_back(std::to_string(process_.limits.memory));
    // The processor limit backs the time limit up should this process be gone
    // (a decoder draws on every processor at once, so it counts them all).
    auto seconds = std::chrono::ceil<std::chrono::seconds>(process_.limits.time).count() *
                       std::max(1u, std::thread::hardware_concurrency()) +
                   1;
    arguments.push_back(std::to_string(seconds));
    std::vector<const char*> argv;
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_SILENCE);
    g_subprocess_launcher_take_stdin_fd(launcher, input_for_child.release());
    g_subprocess_launcher_take_stdout_fd(launcher, output_for_child.release());
    GError* error = nullptr;
    GSubprocess* child = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    if (!child) {
      std::string why = error ? error->message : "unknown error";
      g_clear_error(&error);
      return job.done(
          std::unexpected(decode_failure(fmt::format("the decoder could not start: {}", why))));
    }

    ++running_;
    auto* running = new Running{this, std::move(job), std::move(output), child};
    running->timer = g_timeout_add(
        guint(process_.limits.time.count()),
        +[](gpointer data) -> gboolean {
          auto* running = static_cast<Running*>(data);
          running->timer = 0;
          running->timed_out = true;
          g_subprocess_force_exit(running->child);
          return G_SOURCE_REMOVE;
        },
        running);
    g_subprocess_wait_async(
        child, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
          auto* running = static_cast<Running*>(data);
          g_subprocess_wait_finish(running->child, result, nullptr);
          running->codec->finish(running);
        },
        running);
  }

  void finish(Running* running) {
    if (running->timer) g_source_remove(running->timer);
    Decoded decoded = outcome(*running);
    g_object_unref(running->child);
    Done done = std::move(running->job.done);
    delete running;
    --running_;
    done(std::move(decoded));
    start_waiting();
  }

  Decoded outcome(Running& running) const {
    if (running.timed_out) {
      return std::unexpected(decode_failure(fmt::format(
          "it took longer than the {} ms a picture may take, and the decoder was stopped",
          process_.limits.time.count())));
    }
    if (g_subprocess_get_if_signaled(running.child)) {
      int signal = g_subprocess_get_term_sig(running.child);
      return std::unexpected(decode_failure(fmt::format(
          "the decoder ended abnormally ({}), as it does when a picture needs more than the {} "
          "bytes of memory a decode may use",
          strsignal(signal), process_.limits.memory)));
    }
    if (!g_subprocess_get_if_exited(running.child)) {
      return std::unexpected(decode_failure("the decoder ended abnormally"));
    }
    if (int status = g_subprocess_get_exit_status(running.child); status != 0) {
      return std::unexpected(
          decode_failure(fmt::format("the decoder ended with status {}", status)));
    }
    return read_answer(running.output.get(), running.job.budget);
  }

  ImageDecoderProcess process_;
  std::deque<Job> waiting_;  // main thread, as everything here
  std::size_t running_ = 0;
};

}  // namespace

std::unique_ptr<ImageCodec> make_child_process_codec(ImageDecoderProcess process) {
  return std::make_unique<ChildProcessCodec>(std::move(process));
}

}  // namespace velloscape::webview::gtk
