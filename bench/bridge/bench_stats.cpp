/*
 * Reduces run times to their median and prints it with the single runs.
 */
#include "bench/bridge/bench_stats.h"

#include <algorithm>
#include <cstdio>

namespace orvex::bench {

// Sorts its own copy, so the caller keeps the run order. 3, 1, 2, 4 gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintResult(const std::string& name, const std::vector<double>& microsPerCall) {
  std::printf("%s: median %.2f us per call (runs:", name.c_str(), Median(microsPerCall));
  for (double v : microsPerCall) std::printf(" %.2f", v);
  std::printf(")\nRESULT %s %.3f\n", name.c_str(), Median(microsPerCall));
  std::fflush(stdout);
}

}  // namespace orvex::bench
