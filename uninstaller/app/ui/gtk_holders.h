#pragma once
// Owning holders for the GLib objects the user interface keeps.
#include <glib-object.h>

#include <memory>

namespace orvex::uninstaller {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

}  // namespace orvex::uninstaller
