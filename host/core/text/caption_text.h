#pragma once
// Window captions come from preload.json and from page titles, both written
// by others. The X server keeps a caption in window properties and refuses a
// request larger than it accepts, which ends the program, so captions are cut
// to a length any window manager shows in full anyway.
#include <cstddef>
#include <string_view>

namespace orvex {

inline constexpr std::size_t kMaxCaptionCharacters = 4096;

// The first `maxCharacters` characters of UTF-8 `caption` (all of it when
// shorter), never cutting a character in two. Bytes that are not UTF-8
// count one character each.
std::string_view ClampCaption(std::string_view caption,
                              std::size_t maxCharacters = kMaxCaptionCharacters);

}  // namespace orvex
