/*
 * Pure calculations for the screen and address queries: they work only on the values passed in and
 * ask neither the display nor the file system.
 */
#include "host/core/system/screen_info.h"

#include <algorithm>
#include <cctype>

namespace orvex::system {

std::vector<TMonitorData> MonitorRecords(const std::vector<MonitorArea>& monitors) {
  bool anyPrimary = false;
  for (const MonitorArea& m : monitors) anyPrimary = anyPrimary || m.primary;
  std::vector<TMonitorData> records;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const ScreenRect& r = monitors[i].area;
    TMonitorData data;
    data.Index = static_cast<int32_t>(i);
    // The marks of the display are kept as they are once there is at least one; otherwise only
    // index 0 counts as primary.
    data.Primary = anyPrimary ? monitors[i].primary : i == 0;
    data.Left = r.left;
    data.Top = r.top;
    data.Right = r.left + r.width;
    data.Bottom = r.top + r.height;
    records.push_back(data);
  }
  return records;
}

int32_t TaskbarThickness(const ScreenRect& monitor, const ScreenRect& workArea) {
  if (workArea.width <= 0 || workArea.height <= 0) return 0;
  // The edges are summed in 64 bits so that a large offset plus a size cannot overflow int32_t.
  const int64_t mRight = int64_t{monitor.left} + monitor.width;
  const int64_t mBottom = int64_t{monitor.top} + monitor.height;
  const int64_t wRight = int64_t{workArea.left} + workArea.width;
  const int64_t wBottom = int64_t{workArea.top} + workArea.height;
  if (workArea.left >= mRight || wRight <= monitor.left || workArea.top >= mBottom ||
      wBottom <= monitor.top)
    return 0;
  // Top, bottom, left, right. A 1920x1080 monitor at 0,0 with a work area of 1920x1048 at 0,32
  // gives 32, 0, 0, 0, so 32. Negative insets lose against the initial 0.
  const int64_t insets[] = {int64_t{workArea.top} - monitor.top, mBottom - wBottom,
                            int64_t{workArea.left} - monitor.left, mRight - wRight};
  int64_t thickest = 0;
  for (int64_t inset : insets) thickest = std::max(thickest, inset);
  return static_cast<int32_t>(thickest);
}

bool IsAddressWithScheme(std::string_view text) {
  const size_t colon = text.find(':');
  // A colon at offset 1 is a drive letter, as in "C:\docs", and makes the text a path.
  if (colon == text.npos || colon < 2) return false;
  if (std::isalpha(static_cast<unsigned char>(text[0])) == 0) return false;
  for (size_t i = 1; i < colon; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace orvex::system
