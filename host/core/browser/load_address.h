#pragma once
// How a window decides what an address handed to Load is: a local file, a URL
// or a piece of markup. The order of the checks matters and is kept stable, so
// that pages written for the original shell load the same way.
#include <string>
#include <string_view>

namespace orvex {

enum class LoadBranch {
  LongPathFile = 1,   // "\\?\C:\..." long-path form of a drive path
  LocalPathFile = 2,  // "C:\...", "C:/..." or an absolute "/..." path
  Url = 3,            // anything with "://" after its first character
  Markup = 4,         // everything else is the page's markup itself
};

LoadBranch ClassifyLoadAddress(std::string_view address);

// The debug line each branch writes: "Load[N] : " + address.
std::string LoadDebugLine(LoadBranch branch, std::string_view address);

// The file-system path a file branch stands for, with "/" separators.
// Drive paths have no meaning on Linux; they keep their letter as the first
// folder ("/C:/App/x"), which no package entry or disk file matches.
std::string LocalPathOfAddress(LoadBranch branch, std::string_view address);

}  // namespace orvex
