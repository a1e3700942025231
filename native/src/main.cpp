#include "shell/run_app.hpp"

int main() { velloscape::shell::run_app(); }
