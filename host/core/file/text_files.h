#pragma once
// The text files of IO and NET. Text is UTF-8 inside the host, so IO's
// UTF-8 files are read and written as their bytes; NET's "ReadFile" tells
// the encoding by the byte-order mark.
#include <string>
#include <string_view>

namespace orvex::file {

inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Reads the whole file as UTF-8. With `withoutMark` a leading mark stays in
// the text (as U+FEFF); without it only the mark EF BB BF is recognised and
// skipped. False with an empty text when no file exists there or it cannot
// be read (the latter traced with the context "ReadUTF8File"), which includes
// a file larger than kMaxPageTextBytes.
bool ReadUTF8File(const std::string& path, std::string& text, bool withoutMark);

// Writes the text as UTF-8, with the mark unless `withoutMark`, replacing
// the file whole (replace_file.h). Creates missing folders first ("Can not
// create dir : %s" when that fails); other errors are traced with the
// context "WriteUTF8File". True when written.
bool WriteUTF8File(const std::string& path, std::string_view text, bool withoutMark);

// The largest file a page is given as text. A bridge answer travels in one
// frame of at most 512 MiB, and a larger one would cost the page its web
// process; half of that leaves room for the frame's own bytes and for text
// that grows on its way.
inline constexpr size_t kMaxPageTextBytes = size_t{256} << 20;

// The whole file's bytes; throws std::system_error when it cannot be read or
// holds more than `maxBytes` (EFBIG).
std::string ReadWholeFile(const std::string& path, size_t maxBytes = kMaxPageTextBytes);

// NET's decoding: a UTF-8, UTF-16 LE or UTF-16 BE byte-order mark selects
// that encoding and is dropped; anything else is the locale's character set
// (the system's 8-bit code page of the original). Answers UTF-8.
std::string DecodeByByteOrderMark(std::string_view bytes);

}  // namespace orvex::file
