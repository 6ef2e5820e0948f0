#pragma once
// Shared figures of the bridge benchmarks.
#include <string>
#include <vector>

namespace orvex::bench {

inline constexpr int kCallsPerRun = 20000;
inline constexpr int kRuns = 7;

double Median(std::vector<double> values);
// "name: median X.XX us per call (runs: a b c ...)" on standard output, and a
// machine-readable line "RESULT name X.XX" for the run script.
void PrintResult(const std::string& name, const std::vector<double>& microsPerCall);

}  // namespace orvex::bench
