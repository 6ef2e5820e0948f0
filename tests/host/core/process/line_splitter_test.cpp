/*
 * Checks how text that arrives in blocks is cut into lines, using a table of blocks and the lines
 * they must give. Split feeds the blocks in order to one splitter, which appends finished lines to
 * the vector and keeps unfinished text for the next block. Finish then hands over what is left. CR
 * and LF side by side form one end only within the same block.
 */
#include "host/core/process/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvex::process {
namespace {

struct SplitCase {
  const char* name;
  std::vector<std::string> blocks;
  std::vector<std::string> lines;  // the last one is what Finish gave, if any
};

std::vector<std::string> Split(const std::vector<std::string>& blocks) {
  BlockLineSplitter splitter;
  std::vector<std::string> lines;
  for (const std::string& block : blocks) splitter.Feed(block, lines);
  // Finish gives nothing when no text is kept, so input that ends with a line end gets no extra
  // empty line.
  if (auto rest = splitter.Finish()) lines.push_back(*rest);
  return lines;
}

TEST(BlockLineSplitter, EndsLinesAtEachKindOfLineEndAndJudgesPairsPerBlock) {
  // Pairs are taken from the left: in "a\n\r\nb" the LF CR is one end and the last LF a second,
  // which leaves an empty line between.
  const std::vector<SplitCase> cases = {
      {"CR LF is one end", {"a\r\nb\n"}, {"a", "b"}},
      {"LF CR is one end", {"a\n\rb\n"}, {"a", "b"}},
      {"two LF are two ends", {"a\n\nb"}, {"a", "", "b"}},
      {"two CR are two ends", {"a\r\rb"}, {"a", "", "b"}},
      {"CR LF CR LF are two ends", {"a\r\n\r\nb"}, {"a", "", "b"}},
      {"LF CR LF is two ends", {"a\n\r\nb"}, {"a", "", "b"}},
      {"lone CR", {"a\rb\r"}, {"a", "b"}},
      {"pair split by the block border", {"a\r", "\nb\n"}, {"a", "", "b"}},
      {"text carried to the next block", {"ab", "c\nd", "e"}, {"abc", "de"}},
      {"line end alone in a block", {"ab", "\n", "c"}, {"ab", "c"}},
      {"empty blocks change nothing", {"a", "", "b\n"}, {"ab"}},
      {"no output", {}, {}},
      {"only line ends", {"\n"}, {""}},
      {"bytes kept as they are", {"\xE4\xB8", "\xAD\n"}, {"\xE4\xB8\xAD"}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(Split(c.blocks), c.lines) << c.name;
}

TEST(BlockLineSplitter, FinishTakesTheKeptTextOnlyOnce) {
  BlockLineSplitter splitter;
  std::vector<std::string> lines;
  splitter.Feed("a\nrest", lines);
  EXPECT_EQ(lines, std::vector<std::string>{"a"});
  EXPECT_EQ(splitter.Finish(), "rest");
  EXPECT_EQ(splitter.Finish(), std::nullopt);
}

}  // namespace
}  // namespace orvex::process
