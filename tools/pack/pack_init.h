#pragma once
// The starter application orvex-pack init writes: a page, its script, a
// preload.json with debugging on and the bridge's typings, ready for
// `Orvex --app DIR` and `orvex-pack build DIR OUT`.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvex::pack {

// The starter's files as (name, text), typings included.
const std::vector<std::pair<std::string_view, std::string_view>>& StarterFiles();

// Writes the starter into `folder` (created when missing). Refuses, with
// std::runtime_error, to write over any file that is already there, so a
// second init never loses work. Answers the names written.
std::vector<std::string> WriteStarter(const std::string& folder);

}  // namespace orvex::pack
