#pragma once
#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace velloscape::platform {

// Runs `work` on a new thread with a stack of `stack_size` bytes, named `name`
// for debuggers, and waits for its end. The error is the system's message with
// its code when the thread cannot be started.
std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_size, const std::string& name,
                                                          std::function<void()> work);

}  // namespace velloscape::platform
