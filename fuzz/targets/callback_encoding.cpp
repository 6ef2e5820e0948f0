// Data on its way to a page callback: from copy-data senders, child processes
// and downloads. The encoding must always give text a page can decode back
// exactly, and the literal escaper must never let the data out of its string.
#include <cctype>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "host/core/bridge/callback_encoding.h"

namespace {

bool Kept(unsigned char c) {
  if (c < 0x80 && std::isalnum(c) != 0) return true;
  return c != 0 &&
         std::string_view("!$'()*-.@_").find(static_cast<char>(c)) != std::string_view::npos;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lowercase would be a fault as well
}

// What a page's URL decoding makes of the encoded text.
std::string DecodeData(std::string_view encoded) {
  std::string out;
  for (size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      ORVEX_FUZZ_CHECK(i + 2 < encoded.size());
      const int high = HexValue(encoded[i + 1]);
      const int low = HexValue(encoded[i + 2]);
      ORVEX_FUZZ_CHECK(high >= 0 && low >= 0);
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      ORVEX_FUZZ_CHECK(Kept(static_cast<unsigned char>(c)));
      out += c;
    }
  }
  return out;
}

// What the script engine reads from the literal: it must be one
// double-quoted string (no unescaped quote, no raw line break of any kind
// the script language knows) holding exactly the text.
std::string ReadLiteral(std::string_view literal) {
  ORVEX_FUZZ_CHECK(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"');
  std::string out;
  for (size_t i = 1; i + 1 < literal.size(); ++i) {
    const auto c = static_cast<unsigned char>(literal[i]);
    ORVEX_FUZZ_CHECK(c != '"' && c != '\n' && c != '\r');
    if (c == 0xE2 && i + 2 < literal.size() && static_cast<unsigned char>(literal[i + 1]) == 0x80) {
      const auto third = static_cast<unsigned char>(literal[i + 2]);
      ORVEX_FUZZ_CHECK(third != 0xA8 && third != 0xA9);  // U+2028, U+2029
    }
    if (c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    ORVEX_FUZZ_CHECK(i + 2 < literal.size());  // the escape ends inside the string
    const char kind = literal[++i];
    switch (kind) {
      case '"':
      case '\\':
        out += kind;
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        ORVEX_FUZZ_CHECK(i + 3 < literal.size());
        const int high = HexValue(literal[i + 1]);
        const int low = HexValue(literal[i + 2]);
        ORVEX_FUZZ_CHECK(high >= 0 && low >= 0);
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      case 'u': {
        const std::string_view code = literal.substr(i + 1, 4);
        ORVEX_FUZZ_CHECK(code == "2028" || code == "2029");
        out += code == "2028" ? "\xE2\x80\xA8" : "\xE2\x80\xA9";
        i += 4;
        break;
      }
      default:
        ORVEX_FUZZ_CHECK(!"an escape the literal writer never makes");
    }
  }
  return out;
}

}  // namespace

ORVEX_FUZZ_TARGET("callback_encoding") {
  orvex::fuzz::FuzzInput input(data, size);
  const std::string_view name = input.Text(32);
  const std::string_view text = input.Rest();

  const std::string encoded = orvex::bridge::EncodeCallbackData(text);
  ORVEX_FUZZ_CHECK(DecodeData(encoded) == text);
  ORVEX_FUZZ_CHECK(ReadLiteral(orvex::bridge::ScriptStringLiteral(text)) == text);
  // A name that is not an identifier path gives no script at all, so no
  // caller's name can add statements; a good one starts the script, followed
  // by exactly one string literal of the data.
  const bool callable = orvex::bridge::IsCallbackName(name);
  const std::string posted = orvex::bridge::BuildPostedCallbackScript(name, text);
  const std::string exec = orvex::bridge::BuildExecCallbackScript(name, text);
  if (!callable) {
    ORVEX_FUZZ_CHECK(posted.empty() && exec.empty());
    return 0;
  }
  ORVEX_FUZZ_CHECK(posted.size() >= name.size() && posted.compare(0, name.size(), name) == 0);
  ORVEX_FUZZ_CHECK(ReadLiteral(posted.substr(name.size() + 1, posted.size() - name.size() - 2)) ==
                   text);
  ORVEX_FUZZ_CHECK(exec.size() >= name.size() && exec.compare(0, name.size(), name) == 0);
  return 0;
}
