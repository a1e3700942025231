#pragma once

namespace velloscape::test {

// Children of this test process, running or ended but not yet reaped.
int child_processes();

// Waits up to ten seconds for every child of this process to be gone; the
// number left (a child left unreaped stays a zombie for good).
int children_left_after_waiting();

}  // namespace velloscape::test
