/*
 * Compares the application's form count with the window limit and traces a refusal.
 */
#include "host/framework/forms/window_room.h"

#include <string>

#include "host/core/log/log.h"
#include "host/core/window/window_limit.h"
#include "host/framework/forms/twke_application.h"

namespace orvex {

bool MayOpenAnotherWindow(std::string_view context) {
  const std::string full = window::WindowLimitReached(TwkeApplication::Instance().GetFormsCount(),
                                                      window::WindowLimit());
  // The limit check answers in text: empty means room, anything else is the message to trace.
  if (full.empty()) return true;
  OutputDebugError(std::string(context) + ",Exception:" + full);
  return false;
}

}  // namespace orvex
