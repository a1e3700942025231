/*
 * Keeps a registry that maps names to child entry functions. It is filled by static initialisers
 * and looked up from the test program's entry point through a first argument of the form
 * "--velloscape-child=<name>".
 */
#include "support/child_entry.hpp"

#include <map>
#include <string_view>

namespace velloscape::test {

namespace {

constexpr std::string_view prefix = "--velloscape-child=";

std::map<std::string, ChildEntry>& entries() {
  // The map is allocated and never freed, so it already exists for whichever static initialiser
  // registers first and stays valid through static destruction.
  static auto* registered = new std::map<std::string, ChildEntry>();
  return *registered;
}

}  // namespace

bool register_child_entry(const char* name, ChildEntry run) {
  // A second registration under the same name replaces the first.
  entries()[name] = run;
  return true;
}

std::string child_argument(const std::string& name) {
  return std::string(prefix) + name;
}

ChildEntry child_entry_named_in(int argc, char** argv) {
  // Only argv[1] is examined; an unknown name gives null, the same as having no child argument.
  if (argc < 2) return nullptr;
  std::string_view argument = argv[1];
  if (!argument.starts_with(prefix)) return nullptr;
  auto found = entries().find(std::string(argument.substr(prefix.size())));
  return found == entries().end() ? nullptr : found->second;
}

}  // namespace velloscape::test
