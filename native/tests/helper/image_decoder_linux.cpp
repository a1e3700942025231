// The image decoder child for the tests of the image codec: the app's own
// decoder body, without the app around it, so a test need not start the app.
#include "webview/gtk/image_decoding.hpp"

#include <string_view>

int main(int argc, char** argv) {
  namespace decoder = velloscape::webview::gtk;
  if (argc < 2 || std::string_view(argv[1]) != decoder::image_decoder_flag) return 2;
  return decoder::run_image_decoder(argc, argv);
}
