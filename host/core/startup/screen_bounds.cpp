/*
 * Computes the rectangle around a set of monitors and fits a wanted window into such an area,
 * adding positions and sizes in 64 bits and narrowing afterwards.
 */
#include "host/core/startup/screen_bounds.h"

#include <algorithm>

namespace orvex {

ScreenRect UnionOfScreens(const ScreenRect* monitors, int count) {
  // The first monitor seeds the bounds, so there must be one; the empty rectangle means unknown
  // screens to ClampToScreens.
  if (count <= 0) return {};
  std::int64_t left = monitors[0].left, top = monitors[0].top;
  std::int64_t right = left + monitors[0].width, bottom = top + monitors[0].height;
  for (int i = 1; i < count; ++i) {
    left = std::min<std::int64_t>(left, monitors[i].left);
    top = std::min<std::int64_t>(top, monitors[i].top);
    right = std::max<std::int64_t>(right, std::int64_t{monitors[i].left} + monitors[i].width);
    bottom = std::max<std::int64_t>(bottom, std::int64_t{monitors[i].top} + monitors[i].height);
  }
  return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
          static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
}

ScreenRect ClampToScreens(const ScreenRect& wanted, const ScreenRect& screens) {
  ScreenRect result = wanted;
  result.width = std::max(result.width, 1);
  result.height = std::max(result.height, 1);
  if (screens.width <= 0 || screens.height <= 0) return result;
  // Cutting the size first keeps maxLeft from falling below screens.left, as std::clamp needs
  // ordered bounds. On a screen from 0 to 1920, a width of 800 gives maxLeft 1120, so a wanted
  // left of 1500 becomes 1120.
  result.width = std::min(result.width, screens.width);
  result.height = std::min(result.height, screens.height);
  // 64-bit sums: a position near the 32-bit limit plus a size must not wrap.
  const std::int64_t maxLeft = std::int64_t{screens.left} + screens.width - result.width;
  const std::int64_t maxTop = std::int64_t{screens.top} + screens.height - result.height;
  result.left =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted.left, screens.left, maxLeft));
  result.top = static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted.top, screens.top, maxTop));
  return result;
}

}  // namespace orvex
