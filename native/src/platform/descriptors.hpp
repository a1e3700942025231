#pragma once
// The process's own descriptors: the three standard ones always open, and none
// of the others handed to the programs and web processes it starts.

#include <vector>

namespace velloscape::platform {

// Opens /dev/null on any of descriptors 0 to 2 that is closed. A process started
// without them would otherwise give those numbers to the first sockets and files
// it opens (the X connection, a listener), and a write meant for standard output
// or error would land in them. Call it before anything else opens a descriptor.
void ensure_standard_descriptors_open();

// Descriptors 3 and above that a started program would inherit (no-op list on
// Windows, where handles are not inherited unless asked for).
std::vector<int> inheritable_descriptors();

// Marks a descriptor close-on-exec, for those a library opens without it.
void set_close_on_exec(int fd);

}  // namespace velloscape::platform
