/*
 * Deleters that let std::unique_ptr hold a GObject reference or memory from g_free, releasing it
 * when the pointer is dropped.
 */
#pragma once
#include <glib-object.h>

#include <memory>

namespace velloscape::webview::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

// Owns one reference to a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

}  // namespace velloscape::webview::gtk
