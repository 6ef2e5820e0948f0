#pragma once
// Debug lines of the package area, routed to the host's logging.

#if __has_include("host/core/log/log.h")
#include "host/core/log/log.h"
#define ORVEX_PACKAGE_HAS_LOG 1
#else
#include <cstdio>
#include <cstdlib>
#include <cstring>
#endif

namespace orvex::package_log {

template <class... A>
void DebugFmt(const char* format, const A&... args) {
#ifdef ORVEX_PACKAGE_HAS_LOG
  orvex::OutputDebugFmt(format, args...);
#else
  const char* flag = std::getenv("isDebug");
  if (flag == nullptr || std::strcmp(flag, "0") == 0 || std::strcmp(flag, "false") == 0) return;
  std::fprintf(stderr, format, args...);
  std::fputc('\n', stderr);
#endif
}

}  // namespace orvex::package_log
