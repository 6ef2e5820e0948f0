/*
 * Builds the script text that calls a page function by name, and the encodings its data needs. The
 * three builders share one order: IsCallbackName checks the name first, and a refused name gives
 * an empty string, which callers must treat as nothing to run. The data then goes through
 * ScriptStringLiteral, except for a notice that is valid JSON. EncodeCallbackData stands apart: no
 * builder calls it, so data for a posted callback is encoded beforehand.
 */
#include "host/core/bridge/callback_encoding.h"

#include <nlohmann/json.hpp>

namespace orvex::bridge {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

// Neither "+" nor "%" is kept, so a literal plus becomes %2B and cannot be confused with an
// encoded space.
bool KeptAsIs(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '$':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '-':
    case '.':
    case '@':
    case '_':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string EncodeCallbackData(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (KeptAsIs(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      // High four bits first: the two bytes C3 A9 of "é" become %C3%A9.
      out += kUpperHex[c >> 4];
      out += kUpperHex[c & 15];
    }
  }
  return out;
}

std::string ScriptStringLiteral(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      // The \x escape takes exactly two digits, so a digit in the text right after it is not
      // absorbed.
      out += "\\x";
      out += kUpperHex[c >> 4];
      out += kUpperHex[c & 15];
    } else if (c == 0xE2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // U+2028 and U+2029 end a line in older script engines.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      // Skips the other two bytes of the separator; the loop's own step passes the first.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

bool IsCallbackName(std::string_view name) {
  // True at the start of each part, where neither a dot nor a digit may stand: "a.b1" passes,
  // "a..b" and "a.1b" fail.
  bool atStart = true;
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    const bool digit = c >= '0' && c <= '9';
    if (c == '.') {
      if (atStart) return false;
      atStart = true;
    } else if (letter || (digit && !atStart)) {
      atStart = false;
    } else {
      return false;
    }
  }
  // Still true for an empty name or one ending in a dot, so both are refused.
  return !atStart;
}

std::string BuildExecCallbackScript(std::string_view callbackName, std::string_view message) {
  if (!IsCallbackName(callbackName)) return {};
  std::string script(callbackName);
  script += '(';
  script += ScriptStringLiteral(message);
  script += ");";
  return script;
}

std::string BuildPostedCallbackScript(std::string_view callbackName, std::string_view data) {
  if (!IsCallbackName(callbackName)) return {};
  std::string script(callbackName);
  script += '(';
  script += ScriptStringLiteral(data);
  script += ')';
  return script;
}

std::string BuildNoticeScript(std::string_view receiver, std::string_view notice) {
  // The notice {"a":1} is passed as an object and hello as "hello"; an empty notice is not JSON
  // and becomes "".
  if (!IsCallbackName(receiver)) return {};
  std::string script(receiver);
  script += '(';
  // One JSON value arrives as that value (an object as an object); anything
  // else as a string, so no sender can add statements to the receiver's
  // script. The parser keeps its own stack, so deep nesting cannot exhaust
  // this one.
  if (nlohmann::json::accept(notice))
    script += notice;
  else
    script += ScriptStringLiteral(notice);
  script += ')';
  return script;
}

}  // namespace orvex::bridge
