#pragma once
// Setting the process environment from tests, on POSIX and Windows alike (the
// C runtime's copy, which getenv reads, and the system's).
#include <cstdlib>
#include <string>

namespace velloscape::test {

inline void set_env(const std::string& name, const std::string& value) {
#ifdef _WIN32
  ::_putenv_s(name.c_str(), value.c_str());
#else
  ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void unset_env(const std::string& name) {
#ifdef _WIN32
  ::_putenv_s(name.c_str(), "");
#else
  ::unsetenv(name.c_str());
#endif
}

}  // namespace velloscape::test
