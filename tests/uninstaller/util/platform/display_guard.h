#pragma once
// Tests of the picker and window helpers need an X server; scripts/test
// provides one. Without it they are skipped with a reason.
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>

inline bool DisplayAvailable() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

#define REQUIRE_DISPLAY()                                                    \
  do {                                                                       \
    if (!DisplayAvailable()) GTEST_SKIP() << "needs an X display (DISPLAY)"; \
  } while (0)
