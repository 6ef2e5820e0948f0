/*
 * Turns a JSON object into name=value texts; the line form is the parameter form plus a line feed.
 */
#include "host/core/process/input_lines.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace orvex::process {

std::vector<std::string> BuildParameterEntries(std::string_view jsonObject) {
  // Member order matters to the child, so the order-keeping form is used.
  const auto document = nlohmann::ordered_json::parse(jsonObject, nullptr, false);
  // Parsing is told not to throw, so malformed text arrives here as a discarded document.
  if (document.is_discarded() || !document.is_object())
    throw std::runtime_error("input is not a JSON object: " +
                             std::string(jsonObject.substr(0, 200)));
  std::vector<std::string> entries;
  for (const auto& [name, value] : document.items()) {
    // dump() would keep a string's quotes: {"a":"x","b":[1,2]} gives a=x and b=[1,2].
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    entries.push_back(name + "=" + text);
  }
  return entries;
}

std::vector<std::string> BuildInputLines(std::string_view jsonObject) {
  std::vector<std::string> lines = BuildParameterEntries(jsonObject);
  for (std::string& line : lines) line += '\n';
  return lines;
}

}  // namespace orvex::process
