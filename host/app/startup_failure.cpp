/*
 * Prints and flushes the failure before showing the box, so the text is already out while the box
 * is up, and never returns.
 */
#include "host/app/startup_failure.h"

#include <cstdio>
#include <cstdlib>

#include "host/core/log/program_location.h"
#include "host/framework/forms/message_box.h"

namespace orvex {

void FailStartup(const std::string& text) {
  const std::string caption = ProgramPath().filename().string();
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  ShowErrorMessageBox(text, caption);
  std::exit(1);
}

}  // namespace orvex
