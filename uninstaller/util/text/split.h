#pragma once
// Cutting texts into pieces at a delimiter.
#include <string>
#include <vector>

namespace orvex::util {

// Replaces `pieces` with the pieces of `text` between occurrences of
// `delimiter`. Every occurrence ends a piece (possibly empty); what follows the
// last one is a piece only when it is not empty. True when no piece is empty,
// so an empty text (no pieces) gives true. An empty delimiter gives the whole
// text as the only piece and false.
bool SplitString(const std::wstring& delimiter, const std::wstring& text,
                 std::vector<std::wstring>& pieces);

// The pieces as SplitString cuts them, without the emptiness verdict. An empty
// text gives no pieces; an empty delimiter gives the whole text.
std::vector<std::wstring> SplitText(const std::wstring& text, const std::wstring& delimiter);

// SplitString for narrow text, cutting at the first character that belongs to
// `delimiter`. Where the whole delimiter stands there ("\r\n"), all of it is
// skipped; a lone delimiter character ("\n" alone) is skipped by itself, so no
// character of the text is ever lost.
bool SplitNarrow(const std::string& delimiter, const std::string& text,
                 std::vector<std::string>& pieces);

}  // namespace orvex::util
