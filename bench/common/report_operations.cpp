/*
 * Prints a page's figures and the host's memory growth, then ends the application. The growth
 * needs a BenchIdle call before the measured work.
 */
#include "bench/common/report_operations.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "host/framework/forms/twke_application.h"

namespace orvex::bench {
namespace {

// The number parser skips the blanks after the colon and stops at the unit. Gives -1 when no line
// has the field.
long StatusKiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

long g_idleKiB = 0;

}  // namespace

void AddReportOperations(bridge::Dispatcher& sys) {
  sys.Add("BenchIdle", [](bridge::CallContext&) {
    g_idleKiB = StatusKiB("VmRSS");
    return bridge::Value::Null();
  });
  sys.Add("BenchReport", [](bridge::CallContext& ctx) {
    // Parameter 0 is the operation's name; a last name without a value is dropped.
    for (int i = 1; i + 1 < ctx.ParamCount(); i += 2)
      std::printf("RESULT %s %s\n", ctx.ParamString(i).c_str(), ctx.ParamString(i + 1).c_str());
    // Left out when no idle size was taken.
    if (g_idleKiB > 0)
      std::printf("RESULT host-peak-over-idle-MiB %.1f\n",
                  static_cast<double>(StatusKiB("VmHWM") - g_idleKiB) / 1024.0);
    std::fflush(stdout);
    TwkeApplication::Instance().Terminate();
    return bridge::Value::Null();
  });
}

}  // namespace orvex::bench
