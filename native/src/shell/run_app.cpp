#include "shell/run_app.hpp"

#include <cstdlib>

namespace velloscape::shell {

void run_app() { std::exit(0); }

}  // namespace velloscape::shell
