#pragma once
// The text a page hands to a child's standard input: a JSON object whose
// members become lines "name=value" in member order, each ended by a line
// feed. Strings lose their quotes; numbers, truth values and null are written
// as JSON writes them; arrays and objects as their JSON text.
#include <string>
#include <string_view>
#include <vector>

namespace orvex::process {

// Throws std::runtime_error when the text is not a JSON object.
std::vector<std::string> BuildInputLines(std::string_view jsonObject);

// The plain text of the members alone, "name=value" without a line end
// (the parameters "StartRunEx" passes to its program).
std::vector<std::string> BuildParameterEntries(std::string_view jsonObject);

}  // namespace orvex::process
