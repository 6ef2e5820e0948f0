#pragma once
// Child output reaches pages in pieces of at most kMaxOutputPiece bytes. The
// reader cuts where the pipe read ended, which may be inside a multi-byte
// character; the cutter holds such a tail back and puts it in front of the
// next read, so every piece converts on its own without a broken character.
#include <cstddef>
#include <string>
#include <string_view>

namespace orvex::process {

inline constexpr std::size_t kMaxOutputPiece = 4096;

// Length of the longest prefix of `bytes` that does not end inside a UTF-8
// character. Only a tail that could still become a valid character (a lead
// byte followed by fewer continuation bytes than it announces) is left out;
// bytes that can never form a character are not held.
std::size_t CompleteUtf8Prefix(std::string_view bytes);

class OutputPieceCutter {
 public:
  // `utf8`: the pipe carries UTF-8, so pieces are cut at character borders.
  // Other character sets are cut where the read ended.
  explicit OutputPieceCutter(bool utf8) : utf8_(utf8) {}

  // How many bytes the next read may take so that the piece stays within
  // kMaxOutputPiece together with what is held back.
  std::size_t Room() const { return kMaxOutputPiece - held_.size(); }

  // Adds freshly read bytes (at most Room()) and answers the piece to hand on
  // now, which may be empty when everything is still an unfinished character.
  std::string Take(std::string_view fresh);

  // At the end of the output: whatever is still held, whole or not.
  std::string Finish();

 private:
  bool utf8_;
  std::string held_;
};

}  // namespace orvex::process
