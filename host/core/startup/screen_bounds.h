#pragma once
// Window rectangles from preload.json and pages are kept to what the screens
// can show: a window far larger than every monitor shows nothing more, yet
// its web process paints and keeps buffers for all of it.
#include <cstdint>

namespace orvex {

struct ScreenRect {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// The smallest rectangle holding every monitor (`count` of them).
ScreenRect UnionOfScreens(const ScreenRect* monitors, int count);

// `wanted` with its size cut to `screens` and then moved, if need be, so the
// whole window lies inside `screens`. A width or height below one becomes
// one. `screens` with no area leaves `wanted` as it is (nothing is known).
ScreenRect ClampToScreens(const ScreenRect& wanted, const ScreenRect& screens);

}  // namespace orvex
