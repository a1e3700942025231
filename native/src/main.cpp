#include "platform/webview/commands/image_decoding.hpp"
#include "shell/run_app.hpp"

#include <string_view>

int main(int argc, char** argv) {
  // The image commands decode each picture in a child of this program: it
  // decodes one and ends, and is never the app.
  namespace commands = velloscape::platform::webview::commands;
  if (argc > 1 && std::string_view(argv[1]) == commands::image_decoder_flag) {
    return commands::run_image_decoder(argc, argv);
  }
  velloscape::shell::run_app();
}
