/*
 * Hands a callable to the GTK main loop as a one-shot idle source that owns a heap copy of it.
 */
#include "webview/gtk/main_thread.hpp"

#include <glib.h>

namespace velloscape::webview::gtk {

void post_to_main_thread(std::function<void()> action) {
  auto* owned = new std::function<void()>(std::move(action));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Running once removes the source, and its destroy notify then deletes the heap callable.
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace velloscape::webview::gtk
