/*
 * Cuts output blocks into lines, carrying the unfinished last line in kept_ from one Feed to the
 * next until Finish hands it out.
 */
#include "host/core/process/line_splitter.h"

#include <utility>

namespace orvex::process {
namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

void BlockLineSplitter::Feed(std::string_view block, std::vector<std::string>& lines) {
  std::size_t start = 0;
  // The block "a\r\n\nb" yields "a" and an empty line, and keeps "b".
  for (std::size_t i = 0; i < block.size(); ++i) {
    if (!IsLineEnd(block[i])) continue;
    kept_.append(block.substr(start, i - start));
    lines.push_back(std::exchange(kept_, std::string()));
    // The other line-end character right after this one belongs to it.
    if (i + 1 < block.size() && IsLineEnd(block[i + 1]) && block[i + 1] != block[i]) ++i;
    start = i + 1;
  }
  kept_.append(block.substr(start));
}

std::optional<std::string> BlockLineSplitter::Finish() {
  if (kept_.empty()) return std::nullopt;
  return std::exchange(kept_, std::string());
}

}  // namespace orvex::process
