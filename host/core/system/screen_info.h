#pragma once
// What the system queries make of the screen: the taskbar's thickness from
// the monitor and the part of it the window manager leaves to windows, and
// the answer codes of opening an address or a path.
#include <cstdint>
#include <string>
#include <string_view>

#include <vector>

#include "host/core/bridge/records.h"
#include "host/core/startup/screen_bounds.h"

namespace orvex::system {

// One monitor as the display lists it.
struct MonitorArea {
  ScreenRect area;
  bool primary = false;
};

// The monitors' records in the display's order, indexed from 0. When the
// display marks none as primary (an X server without a primary output), the
// first one is: a page expects exactly one.
std::vector<TMonitorData> MonitorRecords(const std::vector<MonitorArea>& monitors);

// The thickest strip that panels and docks take from the monitor at any
// edge: its height at the top or bottom, its width at the left or right.
// 0 when the work area covers the whole monitor or lies outside it.
int32_t TaskbarThickness(const ScreenRect& monitor, const ScreenRect& workArea);

// A page hands "OpenUrl" an address ("https://...", "mailto:...") or a path.
// Text that starts with a scheme of two or more characters and a colon is an
// address; anything else is a path.
bool IsAddressWithScheme(std::string_view text);

// The numbers "OpenUrl" answers, as the shell's open action did: above 32 on
// success, else an error code.
enum ShellOpenResult : int32_t {
  kShellOpenDone = 42,
  kShellFileNotFound = 2,
  kShellAccessDenied = 5,
  kShellNoAssociation = 31,
};

}  // namespace orvex::system
