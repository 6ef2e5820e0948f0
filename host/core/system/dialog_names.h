#pragma once
// Names the file dialogs hand to pages. Text reaches a page as UTF-8, and a
// file name whose bytes are not UTF-8 would arrive with U+FFFD in it and
// name nothing when the page handed it back. Such names are refused in the
// dialog, where the user can still choose another.
#include <string>
#include <string_view>
#include <vector>

namespace orvex::system {

// True when every byte of the path is part of well-formed UTF-8 (and it
// holds no NUL), so the page gets back exactly the bytes that name the file.
bool IsPageUsablePath(std::string_view path);

// The first path of `paths` a page could not use, or the empty text.
std::string FirstUnusablePath(const std::vector<std::string>& paths);

// The refusal shown over the dialog: the name with U+FFFD in place of the
// bytes that are not UTF-8, and what to do.
std::string UnusablePathMessage(std::string_view path);

inline constexpr const char* kUnusablePathCaption = "This name cannot be used";

}  // namespace orvex::system
