#pragma once
// The part of a test that runs in a child copy of its test program: one that
// takes every descriptor, or that ends its process as the app does. It is no
// test of its own, so it is neither listed nor counted: the test program runs
// it instead of its tests when started with the argument child_argument(name).

#include <string>

namespace velloscape::test {

using ChildEntry = void (*)();

// Registers `run` under `name`, at static initialisation (see VELLOSCAPE_CHILD_ENTRY).
bool register_child_entry(const char* name, ChildEntry run);

// The argument that starts `name` in a copy of the test program.
std::string child_argument(const std::string& name);

// For the entry point: the child entry that the arguments name, if any.
ChildEntry child_entry_named_in(int argc, char** argv);

}  // namespace velloscape::test

// Defines the child entry `name`; the body follows, like a test's.
#define VELLOSCAPE_CHILD_ENTRY(name)                                                   \
  static void velloscape_child_entry_##name();                                         \
  [[maybe_unused]] static const bool velloscape_child_entry_registered_##name =        \
      ::velloscape::test::register_child_entry(#name, &velloscape_child_entry_##name); \
  static void velloscape_child_entry_##name()
