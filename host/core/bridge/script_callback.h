#pragma once
// The record a worker thread hands to the main window so that a page function
// runs later on the main loop. The receiver owns it from then on and releases
// it after use, also when it runs no script.
#include <cstdint>
#include <string>

namespace orvex {

struct TScriptCallbackData {
  uint32_t Window = 0;       // X11 id of the window whose page started the work
  uint64_t Document = 0;     // the document that started it (0: the main frame's)
  int32_t Status = 0;        // the receiver does not read it
  std::string CallbackName;  // global page function to call; carried whole
  std::string Data;          // its one argument, already encoded; carried whole
};

}  // namespace orvex
