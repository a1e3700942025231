// Linux form of the hand-off channel: an flock on "<identifier>-sim" decides
// which launch is first; the first serves a Unix socket "<identifier>-sic" on
// the GLib main loop. Both live in $XDG_RUNTIME_DIR, or in a private folder
// below /tmp named with the user id.
//
// Message: tag (4 bytes, big-endian), length (4 bytes, big-endian), then the
// hand-off text and one NUL. The receiver answers one byte once it has run the
// callback, so the sender can wait until the hand-off was handled.

#include "webview/gtk/facility_forms.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

namespace velloscape::webview::gtk {

namespace {

// Messages larger than this are not hand-offs of ours; the connection is dropped.
constexpr std::size_t max_message = max_handoff_bytes;
constexpr std::size_t header_size = 8;

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}
std::uint32_t get_u32(std::string_view in) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}

// The user's runtime folder, or a private folder below /tmp that only this
// user owns. Empty when neither is usable.
std::filesystem::path runtime_folder() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') {
    struct stat info {};
    if (::stat(xdg, &info) == 0 && S_ISDIR(info.st_mode)) return xdg;
  }
  std::filesystem::path folder = "/tmp/velloscape-" + std::to_string(::getuid());
  ::mkdir(folder.c_str(), 0700);
  // Another user may have made the folder first: use it only when it is ours
  // and closed to everyone else.
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
      (info.st_mode & 077) != 0) {
    return {};
  }
  return folder;
}

bool fill_address(sockaddr_un& address, const std::filesystem::path& path) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.data(), text.size());
  return true;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

struct ChannelState {
  struct Connection {
    ChannelState* owner;
    int fd;
    guint source = 0;
    std::string received;
  };

  std::string identifier;
  std::filesystem::path socket_path;
  int lock_fd = -1;
  int listen_fd = -1;
  guint listen_source = 0;
  guint resume_source = 0;  // set while watching pauses after a failed accept
  InstanceChannel::Receiver receiver;
  std::set<Connection*> connections;

  void close_connection(Connection* connection) {
    if (connection->source) g_source_remove(connection->source);
    ::close(connection->fd);
    connections.erase(connection);
    delete connection;
  }

  // Returns whether the connection stays open.
  bool on_readable(Connection* connection) {
    char buffer[4096];
    while (true) {
      ssize_t n = ::recv(connection->fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) return false;
      connection->received.append(buffer, static_cast<std::size_t>(n));
      if (connection->received.size() < header_size) continue;
      std::uint32_t length = get_u32(std::string_view(connection->received).substr(4));
      if (length > max_message) return false;
      if (connection->received.size() < header_size + length) continue;
      std::uint32_t tag = get_u32(connection->received);
      if (tag == handoff_tag && receiver) {
        receiver(std::string_view(connection->received).substr(header_size, length));
      }
      // Answered either way, as a message with another tag is answered but ignored.
      char answer = 1;
      ::send(connection->fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      return false;
    }
  }

  void accept_all() {
    while (true) {
      int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        // Out of descriptors or memory: the waiting launch would keep the
        // socket readable and the main loop would spin on it, so stop
        // watching for a second; the launch waits in the backlog meanwhile.
        pause_watching();
        return;
      }
      // Only this user's launches may hand off, whatever the folder allows.
      ucred peer{};
      socklen_t size = sizeof peer;
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
        ::close(fd);
        continue;
      }
      auto* connection = new Connection{this, fd, 0, {}};
      connections.insert(connection);
      connection->source = g_unix_fd_add(
          fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
          [](gint, GIOCondition, gpointer data) -> gboolean {
            auto* connection = static_cast<Connection*>(data);
            if (connection->owner->on_readable(connection)) return G_SOURCE_CONTINUE;
            connection->source = 0;  // removed by returning G_SOURCE_REMOVE
            connection->owner->close_connection(connection);
            return G_SOURCE_REMOVE;
          },
          connection);
    }
  }

  void watch_listener() {
    listen_source = g_unix_fd_add(
        listen_fd, G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
          static_cast<ChannelState*>(data)->accept_all();
          return G_SOURCE_CONTINUE;
        },
        this);
  }

  void pause_watching() {
    if (listen_source) g_source_remove(listen_source);
    listen_source = 0;
    if (resume_source) return;
    resume_source = g_timeout_add_seconds(
        1,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<ChannelState*>(data);
          self->resume_source = 0;
          if (self->listen_fd >= 0) self->watch_listener();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void serve() {
    listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    if (listen_fd < 0 || !fill_address(address, socket_path)) return stop_serving();
    // A socket left by an instance that died is in the way; we hold the lock,
    // so nothing else serves it.
    ::unlink(socket_path.c_str());
    if (::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd, 16) != 0) {
      return stop_serving();
    }
    watch_listener();
  }

  void stop_serving() {
    if (listen_source) g_source_remove(listen_source);
    listen_source = 0;
    if (resume_source) g_source_remove(resume_source);
    resume_source = 0;
    if (listen_fd >= 0) {
      ::close(listen_fd);
      ::unlink(socket_path.c_str());
    }
    listen_fd = -1;
  }

  // Sends the text and waits for the answer; false when no receiver took it.
  bool hand_off(std::string_view text) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    if (fd < 0) return false;
    bool handled = false;
    if (fill_address(address, socket_path) &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      std::string message;
      put_u32(message, handoff_tag);
      put_u32(message, static_cast<std::uint32_t>(text.size() + 1));
      message.append(text);
      message += '\0';
      char answer = 0;
      ssize_t n = -1;
      if (write_all(fd, message)) {
        do n = ::recv(fd, &answer, 1, 0);
        while (n < 0 && errno == EINTR);
      }
      handled = n == 1;
    }
    ::close(fd);
    return handled;
  }
};

// The lock and the socket, served on the default GLib main context.
class UnixSocketChannel final : public InstanceChannel {
 public:
  explicit UnixSocketChannel(std::string identifier) { state_.identifier = std::move(identifier); }
  ~UnixSocketChannel() override { release(); }
  UnixSocketChannel(const UnixSocketChannel&) = delete;
  UnixSocketChannel& operator=(const UnixSocketChannel&) = delete;

  Outcome start(std::string_view handoff_text, Receiver receiver) override {
    std::filesystem::path folder = runtime_folder();
    // Without a usable runtime folder nothing can be shared: run as the first.
    if (folder.empty()) return Outcome::first_instance;
    std::filesystem::path lock_path = folder / (state_.identifier + "-sim");
    state_.socket_path = folder / (state_.identifier + "-sic");

    int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Outcome::first_instance;
    int locked;
    do locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      bool held_elsewhere = errno == EWOULDBLOCK;
      ::close(fd);
      if (!held_elsewhere) return Outcome::first_instance;
      return state_.hand_off(handoff_text) ? Outcome::handed_off : Outcome::no_receiver;
    }
    state_.lock_fd = fd;
    state_.receiver = std::move(receiver);
    state_.serve();
    return Outcome::first_instance;
  }

  void release() override {
    while (!state_.connections.empty()) state_.close_connection(*state_.connections.begin());
    state_.stop_serving();
    if (state_.lock_fd >= 0) {
      ::flock(state_.lock_fd, LOCK_UN);
      ::close(state_.lock_fd);
      state_.lock_fd = -1;
    }
    state_.receiver = nullptr;
  }

 private:
  ChannelState state_;
};

}  // namespace

std::unique_ptr<InstanceChannel> make_instance_channel(std::string identifier) {
  return std::make_unique<UnixSocketChannel>(std::move(identifier));
}

}  // namespace velloscape::webview::gtk
