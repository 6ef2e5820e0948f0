// A child's output, cut into the blocks and reads the pipe happens to give.
// Whatever the cuts, the line splitter must find the lines a plain reading
// of the rules finds, and the piece cutter must hand on every byte once, in
// order, in pieces of at most 4096 bytes that never end inside a character.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "host/core/process/line_splitter.h"
#include "host/core/process/output_pieces.h"

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The rules read literally over the whole output, with the block of each
// byte known: a line end takes the other kind right after it along only
// within its own block.
std::vector<std::string> ModelLines(const std::vector<std::string_view>& blocks) {
  std::string text;
  std::vector<size_t> blockOf;
  for (size_t b = 0; b < blocks.size(); ++b) {
    text.append(blocks[b]);
    blockOf.insert(blockOf.end(), blocks[b].size(), b);
  }
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsLineEnd(text[i])) {
      line += text[i];
      continue;
    }
    lines.push_back(line);
    line.clear();
    if (i + 1 < text.size() && IsLineEnd(text[i + 1]) && text[i + 1] != text[i] &&
        blockOf[i + 1] == blockOf[i])
      ++i;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

size_t LeadLength(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

// Whether a border at `at` falls inside a character: a lead byte before it
// whose continuation bytes all follow in the output.
bool SplitsACharacter(std::string_view output, size_t at) {
  for (size_t back = 1; back <= 3 && back <= at; ++back) {
    const size_t start = at - back;
    const size_t length = LeadLength(static_cast<unsigned char>(output[start]));
    if (length <= back || start + length > output.size()) continue;
    bool whole = true;
    for (size_t i = start + 1; i < start + length; ++i)
      whole = whole && (static_cast<unsigned char>(output[i]) & 0xC0) == 0x80;
    if (whole) return true;
  }
  return false;
}

}  // namespace

ORVEX_FUZZ_TARGET("process_output") {
  orvex::fuzz::FuzzInput input(data, size);
  // Control: the sizes of the blocks and reads, one byte each, then the output.
  const std::string_view sizes = input.Text(64);
  const std::string_view output = input.Rest();

  std::vector<std::string_view> blocks;
  size_t at = 0;
  for (size_t i = 0; at < output.size(); ++i) {
    const size_t want =
        sizes.empty() ? 1024 : static_cast<unsigned char>(sizes[i % sizes.size()]) + 1;
    blocks.push_back(output.substr(at, want));
    at += blocks.back().size();
  }
  orvex::process::BlockLineSplitter splitter;
  std::vector<std::string> lines;
  for (std::string_view block : blocks) splitter.Feed(block, lines);
  if (auto rest = splitter.Finish()) lines.push_back(*rest);
  ORVEX_FUZZ_CHECK(lines == ModelLines(blocks));

  for (const bool utf8 : {true, false}) {
    orvex::process::OutputPieceCutter cutter(utf8);
    std::string joined;
    at = 0;
    for (size_t i = 0; at < output.size(); ++i) {
      // Reads of up to 4096 bytes: the size byte picks a length near a border
      // now and then.
      const size_t byte = sizes.empty() ? 255 : static_cast<unsigned char>(sizes[i % sizes.size()]);
      size_t want = byte >= 250 ? cutter.Room() - (255 - byte) : byte + 1;
      if (want > cutter.Room()) want = cutter.Room();
      const std::string_view fresh = output.substr(at, want);
      at += fresh.size();
      const std::string piece = cutter.Take(fresh);
      ORVEX_FUZZ_CHECK(piece.size() <= orvex::process::kMaxOutputPiece);
      joined += piece;
      if (utf8 && !piece.empty()) ORVEX_FUZZ_CHECK(!SplitsACharacter(output, joined.size()));
    }
    joined += cutter.Finish();
    ORVEX_FUZZ_CHECK(joined == output);
  }
  return 0;
}
