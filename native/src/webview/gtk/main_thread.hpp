#pragma once
#include <functional>

namespace velloscape::webview::gtk {

// Runs `action` on the main thread, inside the GTK main loop, from any thread.
// Posted with g_idle_add: g_main_context_invoke could run it on the caller.
void post_to_main_thread(std::function<void()> action);

}  // namespace velloscape::webview::gtk
