#pragma once
#include <string>

namespace velloscape::test {

// The path of test_helper.exe, which lies beside the test executables, as UTF-8.
std::string helper_program();

}  // namespace velloscape::test
