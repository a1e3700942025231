#include "shell/run_app.hpp"
#include "webview/gtk/image_decoding.hpp"

#include <string_view>

int main(int argc, char** argv) {
  // The image commands decode each picture in a child of this program: it
  // decodes one and ends, and is never the app.
  namespace decoder = velloscape::webview::gtk;
  if (argc > 1 && std::string_view(argv[1]) == decoder::image_decoder_flag) {
    return decoder::run_image_decoder(argc, argv);
  }
  velloscape::shell::run_app();
}
