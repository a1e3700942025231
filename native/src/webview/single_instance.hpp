#pragma once
// One running instance per user: a later launch hands its working folder and
// arguments to the running instance, which brings its window forward, and ends.

#include "webview/app.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velloscape::webview {

// The tag that marks a hand-off message; messages with another tag are ignored.
inline constexpr std::uint32_t handoff_tag = 0x606;

// The most a hand-off message carries, its terminating NUL included; the
// receiver drops larger ones unread.
inline constexpr std::size_t max_handoff_bytes = 1 << 20;

// The hand-off text: working folder, "|", the arguments (program path first)
// joined by "|". Nothing is escaped. Invalid UTF-8 becomes U+FFFD; a folder
// that is not valid UTF-8 is sent empty. The text stays below
// max_handoff_bytes: the running instance reads none of it, so arguments that
// would pass the limit are left out, from the first that does not fit (a folder
// that alone would pass it is sent empty).
std::string build_handoff_text(std::string_view working_folder,
                               std::span<const std::string> arguments);

struct Handoff {
  std::string working_folder;
  std::vector<std::string> arguments;
};
// Reads the bytes up to the first NUL as UTF-8 (invalid sequences become
// U+FFFD) and splits them at every "|": the first piece is the folder.
Handoff split_handoff_text(std::string_view bytes);

// The platform's hand-off channel between launches, which the shell's
// backend opens (App::open_instance_channel). Linux (gtk/single_instance_gtk.cpp):
// an exclusive lock on "<identifier>-sim" and a Unix socket "<identifier>-sic"
// in the user's runtime folder, served on the default GLib main context.
// Windows (win32/single_instance_win32.cpp): the named mutex "<identifier>-sim"
// and the hidden receiver window of class "<identifier>-sic".
class InstanceChannel {
 public:
  enum class Outcome {
    first_instance,  // owns the lock and receives hand-offs
    handed_off,      // another instance runs and has handled the hand-off
    no_receiver,     // another instance holds the lock but cannot receive: run beside it
  };
  // Receives the raw hand-off bytes of one later launch, on the main thread.
  using Receiver = std::function<void(std::string_view bytes)>;

  virtual ~InstanceChannel() = default;  // releases as release() does

  // Takes the lock, or sends `handoff_text` to the running instance and waits
  // until it has been handled.
  virtual Outcome start(std::string_view handoff_text, Receiver receiver) = 0;
  // First instance: stops receiving, removes the receiver and releases the lock.
  virtual void release() = 0;
};

// What a later launch asks of the running instance: called on the main thread
// with the application, the forwarded arguments and the forwarded folder.
using SecondLaunchCallback = std::function<void(App& app, const std::vector<std::string>& arguments,
                                                const std::string& working_folder)>;

// The program's callback: presents the window "main"; what was handed over is
// not read.
void focus_main_window(App& app, const std::vector<std::string>& arguments,
                       const std::string& working_folder);

// The single-instance facility. Set up first: a later launch hands off and
// ends the process with exit code 0 here, before the other facilities.
class SingleInstanceFacility final : public Facility {
 public:
  explicit SingleInstanceFacility(SecondLaunchCallback callback = focus_main_window);
  void setup(App& app) override;

 private:
  SecondLaunchCallback callback_;
  std::shared_ptr<InstanceChannel> channel_;
};

}  // namespace velloscape::webview
