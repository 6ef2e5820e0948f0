#pragma once
// What becomes of an address a page asks to open in a new window, or that a
// page's main frame would navigate to, and how often the user's default
// program may be started for pages.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

namespace orvex {

enum class NewWindowTarget {
  ProgramWindow,   // a package or disk address: a window of the program
  DefaultProgram,  // http(s) or mailto: the user's default program
  Refused,         // anything else
};

NewWindowTarget ClassifyNewWindowTarget(std::string_view uri);

// At most `count` grants in any `periodMs`: pages may hand the user's
// default program an address now and then, never a flood.
class OpenLimit {
 public:
  OpenLimit(std::size_t count, int64_t periodMs) : count_(count), periodMs_(periodMs) {}
  // True (and counted) when one more is within the limit at `nowMs`.
  bool Take(int64_t nowMs);

 private:
  std::size_t count_;
  int64_t periodMs_;
  std::deque<int64_t> granted_;
};

}  // namespace orvex
