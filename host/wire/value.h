#pragma once
// Script values as they cross the bridge: the seven kinds a page can pass or
// receive. Objects and arrays travel as JSON text; functions are not carried.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/wire/protocol.h"

namespace orvex::bridge {

// A value read out of a frame. Its text points into the frame's buffer, so it
// lives only as long as the call that received it.
struct ValueView {
  ValueKind kind = ValueKind::Undefined;
  double number = 0;
  bool boolean = false;
  std::string_view text;  // string, or JSON for object and array
};

// An answer built by a member. Cheap to make for the common cases: null,
// undefined, numbers and booleans never allocate.
class Value {
 public:
  Value() = default;  // undefined: also the "no value built" answer

  static Value Undefined() { return Value(); }
  static Value Null() { return Value(ValueKind::Null); }
  static Value Number(double n);
  static Value Int(int32_t n) { return Number(n); }
  static Value Float(float n) { return Number(static_cast<double>(n)); }
  static Value Bool(bool b);
  static Value String(std::string text);
  static Value Object(std::string json);  // caller guarantees valid JSON object text
  static Value Array(std::string json);   // caller guarantees valid JSON array text
  // An array of the given values, in order.
  static Value ArrayOf(const std::vector<Value>& items);

  ValueKind kind() const { return kind_; }
  double number() const { return number_; }
  bool boolean() const { return boolean_; }
  const std::string& text() const { return text_; }

  ValueView view() const { return ValueView{kind_, number_, boolean_, text_}; }
  // The value as JSON text (undefined becomes null, as in JSON.stringify of
  // an array element; non-finite numbers also become null).
  std::string ToJson() const;

 private:
  explicit Value(ValueKind kind) : kind_(kind) {}
  ValueKind kind_ = ValueKind::Undefined;
  double number_ = 0;
  bool boolean_ = false;
  std::string text_;
};

// Appends `text` as a JSON string literal (with quotes).
void AppendJsonString(std::string& out, std::string_view text);

// Appends a number as JSON (script decimal form; null for NaN and infinities).
void AppendJsonNumber(std::string& out, double n);

}  // namespace orvex::bridge
