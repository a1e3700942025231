#include "platform/descriptors.hpp"

namespace velloscape::platform {

// A windowed process without standard handles simply has none: nothing takes
// their place, so there is nothing to fill.
void ensure_standard_descriptors_open() {}

// Handles are inherited only when a start asks for it, and ours never do.
std::vector<int> inheritable_descriptors() { return {}; }

void set_close_on_exec(int) {}

}  // namespace velloscape::platform
