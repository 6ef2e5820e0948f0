#pragma once
// Splitting a child's output into lines as the blocking "StartRunEx" runner
// does: the output arrives in blocks, and line ends are judged per block.
//
// A line ends at CR or LF. CR LF and LF CR inside one block end one line;
// two equal line-end characters end two (the second line empty). A pair
// split by a block border is two line ends, so CR at the end of one block and
// LF at the start of the next give an extra empty line. Text after the last
// line end of a block waits in front of the next block.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::process {

class BlockLineSplitter {
 public:
  // Appends the lines that `block` finishes (without their line ends).
  void Feed(std::string_view block, std::vector<std::string>& lines);
  // The text left after the last line end, when there is any.
  std::optional<std::string> Finish();

 private:
  std::string kept_;
};

}  // namespace orvex::process
