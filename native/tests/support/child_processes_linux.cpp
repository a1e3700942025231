/*
 * Counts this process's children by reading /proc/<pid>/stat for each entry and matching the
 * parent pid, so zombies that are not yet reaped count too. children_left_after_waiting polls that
 * count every 20 ms for up to ten seconds.
 */
#include "support/child_processes.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace velloscape::test {

int child_processes() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // /proc entries without a readable stat, such as non-process files, are skipped.
    if (!std::getline(stat, line)) continue;
    // The command name inside the parentheses may itself contain spaces or ')', so state and
    // parent are read after the last ')'; e.g. "… (sh) Z 4321 …" gives state Z and parent 4321.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid()) {
      ++count;
    }
  }
  return count;
}

int children_left_after_waiting() {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (child_processes() > 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return child_processes();
}

}  // namespace velloscape::test
