/*
 * Builds answer values and writes them as JSON text. Objects and arrays are held as ready-made
 * JSON in the same text field that strings use, so the kind decides whether ToJson escapes that
 * text or passes it on. ArrayOf relies on this to nest values.
 */
#include "host/wire/value.h"

#include <cmath>

#include "host/wire/script_conversions.h"

namespace orvex::bridge {

Value Value::Number(double n) {
  Value v(ValueKind::Number);
  v.number_ = n;
  return v;
}

Value Value::Bool(bool b) {
  Value v(ValueKind::Boolean);
  v.boolean_ = b;
  return v;
}

Value Value::String(std::string text) {
  Value v(ValueKind::String);
  v.text_ = std::move(text);
  return v;
}

Value Value::Object(std::string json) {
  Value v(ValueKind::Object);
  v.text_ = std::move(json);
  return v;
}

Value Value::Array(std::string json) {
  Value v(ValueKind::Array);
  v.text_ = std::move(json);
  return v;
}

Value Value::ArrayOf(const std::vector<Value>& items) {
  std::string json = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) json += ',';
    // Items are serialised at once: the number 1, the string "a" and undefined give [1,"a",null].
    json += items[i].ToJson();
  }
  json += ']';
  return Array(std::move(json));
}

std::string Value::ToJson() const {
  std::string out;
  switch (kind_) {
    case ValueKind::Undefined:
    case ValueKind::Null:
      out = "null";
      break;
    case ValueKind::Number:
      AppendJsonNumber(out, number_);
      break;
    case ValueKind::Boolean:
      out = boolean_ ? "true" : "false";
      break;
    case ValueKind::String:
      AppendJsonString(out, text_);
      break;
    case ValueKind::Object:
    case ValueKind::Array:
      // Copied unchecked, so malformed text here would also spoil an array that ArrayOf builds
      // around it.
      out = text_;
      break;
  }
  return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the control-character
    // test below; the cast lets UTF-8 through unchanged.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void AppendJsonNumber(std::string& out, double n) {
  // NumberToString would write "NaN" or "Infinity", which JSON has no form for.
  if (!std::isfinite(n)) {
    out += "null";
    return;
  }
  out += NumberToString(n);
}

}  // namespace orvex::bridge
