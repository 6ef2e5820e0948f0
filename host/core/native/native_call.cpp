/*
 * Turns a page's texts into a native call and its result back into a script value. CallRecord
 * drives it: every text is converted to a NativeArg, the function is looked up, a libffi
 * description is prepared, the call is made and ConvertResult reads the answer. The function and
 * the description are stored in the record, so later calls only convert and call. CallFunction
 * does the same for a bare address without storing anything. ElementTexts stands apart and splits
 * a JSON array into the texts such a call takes.
 */
#include "host/core/native/native_call.h"

#include <dlfcn.h>
#include <ffi.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <type_traits>

#include "host/core/bridge/members.h"
#include "host/core/log/log.h"
#include "host/core/text/locale_charset.h"
#include "host/wire/script_conversions.h"
#include "host/wire/utf8.h"

namespace orvex::native {

// The cif keeps the address of the types vector's storage, so the vector must not change after
// Prepare, and a copy of this struct would still point into the original. That is why it is handed
// around by shared_ptr.
struct PreparedCall {
  std::vector<ffi_type*> types;  // the cif points into this
  ffi_cif cif;
};

namespace {

// Both directions cast between pointers and 64-bit integers; with another pointer size those casts
// would lose or invent bits.
static_assert(sizeof(void*) == sizeof(uint64_t), "PVOID travels in a 64-bit integer");
static_assert(sizeof(wchar_t) == 4, "WSTRING is UTF-32 on this platform");

std::string_view TrimAscii(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

[[noreturn]] void NotOfKind(std::string_view text, const char* kind) {
  throw std::invalid_argument("not " + std::string(kind) + ": " + std::string(text));
}

// An integer of `bits` width, given signed or unsigned, wrapped to it.
int64_t ParseInteger(std::string_view original, int bits, const char* kind) {
  std::string_view text = TrimAscii(original);
  bool negative = false;
  // The sign is taken before the base prefix, so "-0x10" is -16 while "0x-10" is refused at its
  // minus.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  unsigned base = 10;
  // A prefix counts only when something follows it. A bare "0x" stays decimal and fails at the x,
  // a bare "$" at the dollar sign.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  }
  if (text.empty()) NotOfKind(original, kind);
  // The 64-bit case is separate because shifting a 64-bit value by 64 is undefined.
  const uint64_t unsignedMax = bits == 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
  uint64_t magnitude = 0;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      NotOfKind(original, kind);
    // Tested before multiplying, so magnitude itself cannot overflow. For INT, 429496729 followed
    // by 5 passes, as (4294967295 - 5) / 10 is 429496729; followed by 6 the quotient is 429496728
    // and the text is refused.
    if (magnitude > (unsignedMax - digit) / base) NotOfKind(original, kind);
    magnitude = magnitude * base + digit;
  }
  // A negative number reaches only as far as the signed range: "-2147483648" is an INT and
  // "-2147483649" is not, although positive texts go up to 4294967295.
  if (negative && magnitude > (uint64_t{1} << (bits - 1))) NotOfKind(original, kind);
  // Negated in unsigned arithmetic, where wrapping is defined even for the lowest 64-bit value.
  const uint64_t value = negative ? ~magnitude + 1 : magnitude;
  if (bits == 64) return static_cast<int64_t>(value);
  // Sign-extend the low `bits` bits.
  const uint64_t low = value & unsignedMax;
  // Flipping the sign bit and subtracting it copies it into all higher bits. For "4294967295" as
  // INT, 0xFFFFFFFF becomes 0x7FFFFFFF, and less 0x80000000 that wraps to -1.
  const uint64_t sign = uint64_t{1} << (bits - 1);
  return static_cast<int64_t>((low ^ sign) - sign);
}

// The words are tried first, then any 64-bit integer, so "-1" and "$10" are true and "0" is false.
// An empty text is neither and throws.
bool ParseBool(std::string_view original) {
  const std::string_view text = TrimAscii(original);
  if (bridge::NamesMatch(text, "true")) return true;
  if (bridge::NamesMatch(text, "false")) return false;
  return ParseInteger(original, 64, "BOOL") != 0;
}

char32_t FirstCodePoint(std::string_view utf8) {
  return utf8.empty() ? 0 : DecodeUtf8(utf8, 0).codePoint;
}

// Gives one wchar_t per code point, with no surrogate pairs. The loop ends only because each
// decoded sequence reports a length of at least 1, which DecodeUtf8 has to keep up for malformed
// bytes as well.
std::wstring WideOf(std::string_view utf8) {
  std::wstring wide;
  for (size_t pos = 0; pos < utf8.size();) {
    const Utf8Sequence seq = DecodeUtf8(utf8, pos);
    wide.push_back(static_cast<wchar_t>(seq.codePoint));
    pos += seq.length;
  }
  return wide;
}

void AppendCodePoint(std::string& out, uint32_t cp) {
  // The number comes from native memory and may be no character at all; surrogates and values past
  // the Unicode range become U+FFFD so that the output stays valid UTF-8.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  AppendUtf8(out, static_cast<char32_t>(cp));
}

// Integers beyond 2^53 answer their decimal text: the page's numbers would
// round them.
template <typename T>
bridge::Value WideInteger(T value) {
  // 2^53 is 9007199254740992. That value still answers a number, while 9007199254740993 answers a
  // string, so callers have to expect both types.
  constexpr T kExact = T{1} << 53;
  if constexpr (std::is_signed_v<T>) {
    if (value >= -kExact && value <= kExact)
      return bridge::Value::Number(static_cast<double>(value));
  } else {
    if (value <= kExact) return bridge::Value::Number(static_cast<double>(value));
  }
  return bridge::Value::String(std::to_string(value));
}

ffi_type* FfiTypeOf(ArgKind kind) {
  switch (kind) {
    case ArgKind::Int:
    case ArgKind::Bool:
      return &ffi_type_sint32;
    case ArgKind::Int64:
      return &ffi_type_sint64;
    case ArgKind::Char:
      // Whether char is signed depends on the platform, and libffi needs to know it to widen the
      // byte the way the called function expects. The same goes for wchar_t below.
      return std::is_signed_v<char> ? &ffi_type_schar : &ffi_type_uchar;
    case ArgKind::WChar:
      return std::is_signed_v<wchar_t> ? &ffi_type_sint32 : &ffi_type_uint32;
    case ArgKind::Double:
      return &ffi_type_double;
    case ArgKind::Null:
    case ArgKind::String:
    case ArgKind::WString:
    case ArgKind::PVoid:
      return &ffi_type_pointer;
  }
  return &ffi_type_pointer;
}

// Storage for one argument value, addressed by libffi.
union ArgSlot {
  int32_t i32;
  int64_t i64;
  signed char c;
  double d;
  void* p;
};

// The arrays pages pass to native calls are short lists of plain texts and
// integers, in the compact form the page's JSON encoder writes. Those are read
// here without building a JSON tree; whatever else (escapes, non-ASCII text,
// fractions, nesting, white space) is left to the full parser. Each element
// read here is already the text ToString gives for it.
bool PlainElementTexts(std::string_view json, std::vector<std::string>& texts) {
  // On false, texts may already hold the elements read so far, and the caller has to clear it.
  if (json.size() < 2 || json.front() != '[' || json.back() != ']') return false;
  std::string_view rest = json.substr(1, json.size() - 2);
  if (rest.empty()) return true;
  for (;;) {
    size_t end;
    if (rest.front() == '"') {
      end = rest.find('"', 1);
      if (end == std::string_view::npos) return false;
      ++end;
    } else {
      // Without a further comma find answers npos, the largest size_t, so min picks the end of the
      // text. An end of 0 is an empty element, as in "[,1]".
      end = std::min(rest.find(','), rest.size());
      if (end == 0) return false;
    }
    const std::string_view element = rest.substr(0, end);
    if (element.front() == '"') {
      // Where char is signed, non-ASCII bytes are negative and fall under the first test; where it
      // is unsigned, the second one catches them. Refusing backslashes also covers an escaped
      // quote, at which the search above stopped too early.
      for (char c : element.substr(1, element.size() - 2))
        if (c < 0x20 || c > 0x7E || c == '\\') return false;
      texts.emplace_back(element.substr(1, element.size() - 2));
    } else if (element == "true" || element == "false" || element == "null") {
      texts.emplace_back(element);
    } else {
      // An integer exactly as the script language writes it: no sign on
      // zero, no leading zero, few enough digits to be exact.
      const std::string_view digits = element.substr(element.front() == '-' ? 1 : 0);
      if (digits.empty() || digits.size() > 15 || (digits.front() == '0' && element != "0"))
        return false;
      for (char c : digits)
        if (c < '0' || c > '9') return false;
      texts.emplace_back(element);
    }
    if (end == rest.size()) return true;
    // Refuses a trailing comma as in "[1,]", and thereby guarantees that rest is not empty when
    // the loop calls front() again.
    if (rest[end] != ',' || end + 1 == rest.size()) return false;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace

// The kind decides which field of the result is filled, and CallPrepared reads the same field by
// the same kind. For Null the text is ignored and the function receives a null pointer.
NativeArg ConvertArgument(ArgKind kind, std::string_view text) {
  NativeArg arg;
  arg.kind = kind;
  switch (kind) {
    case ArgKind::Null:
      break;
    case ArgKind::Int:
      arg.integer = ParseInteger(text, 32, "INT");
      break;
    case ArgKind::Int64:
      arg.integer = ParseInteger(text, 64, "INT64");
      break;
    case ArgKind::PVoid:
      arg.integer = ParseInteger(text, 64, "PVOID");
      break;
    case ArgKind::Bool:
      arg.integer = ParseBool(text) ? 1 : 0;
      break;
    case ArgKind::Char: {
      const std::string bytes = ToLocaleCharset(text);
      // Only the first byte is passed, so a character that takes several bytes in the locale's
      // character set is cut.
      arg.integer = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
      break;
    }
    case ArgKind::WChar:
      arg.integer = FirstCodePoint(text);
      break;
    case ArgKind::Double: {
      arg.real = bridge::StringToNumber(text);
      // NaN is both the sign of a failed conversion and a value a page may pass on purpose; only
      // the literal text tells them apart.
      if (std::isnan(arg.real) && TrimAscii(text) != "NaN") NotOfKind(text, "DOUBLE");
      break;
    }
    case ArgKind::String:
      arg.text = ToLocaleCharset(text);
      break;
    case ArgKind::WString:
      arg.wide = WideOf(text);
      break;
  }
  return arg;
}

bridge::Value ConvertResult(ArgKind kind, const NativeResult& result) {
  switch (kind) {
    case ArgKind::Null:
      return bridge::Value::Null();
    case ArgKind::Int:
      // Keeps the low 32 bits and reads them as signed, so a register holding 0xFFFFFFFF answers
      // -1 whether or not it was sign-extended.
      return bridge::Value::Int(static_cast<int32_t>(static_cast<uint32_t>(result.bits)));
    case ArgKind::Int64:
      return WideInteger(static_cast<int64_t>(result.bits));
    case ArgKind::PVoid:
      return WideInteger(result.bits);
    case ArgKind::Bool:
      return bridge::Value::Bool((result.bits & 0xFF) != 0);
    case ArgKind::Char: {
      const char byte = static_cast<char>(result.bits & 0xFF);
      if (byte == 0) return bridge::Value::String("");
      return bridge::Value::String(FromLocaleCharset(std::string_view(&byte, 1)));
    }
    case ArgKind::WChar: {
      const auto cp = static_cast<uint32_t>(result.bits);
      std::string text;
      if (cp != 0) AppendCodePoint(text, cp);
      return bridge::Value::String(text);
    }
    case ArgKind::Double:
      return bridge::Value::Number(result.real);
    case ArgKind::String: {
      const auto* p = reinterpret_cast<const char*>(static_cast<uintptr_t>(result.bits));
      // The text is copied up to its terminating zero. Nothing here frees the function's memory,
      // and the same holds for WSTRING below.
      return bridge::Value::String(p == nullptr ? std::string() : FromLocaleCharset(p));
    }
    case ArgKind::WString: {
      const auto* p = reinterpret_cast<const wchar_t*>(static_cast<uintptr_t>(result.bits));
      std::string text;
      for (; p != nullptr && *p != 0; ++p) AppendCodePoint(text, static_cast<uint32_t>(*p));
      return bridge::Value::String(text);
    }
  }
  return bridge::Value::Null();
}

std::string LibraryFileName(std::string_view moduleName) {
  for (std::string_view runtime : {"msvcrt", "msvcrt.dll", "ucrtbase", "ucrtbase.dll"})
    if (bridge::NamesMatch(moduleName, runtime)) return "libc.so.6";
  return std::string(moduleName);
}

void* FindFunction(std::string_view moduleName, std::string_view apiName) {
  const std::string file = LibraryFileName(moduleName);
  if (file.empty()) {
    OutputDebugLine("CallWinApi: no library named");
    return nullptr;
  }
  // A path must name a regular file: the loader's open of a FIFO would wait
  // for a writer with every window.
  struct stat st {};
  // Only names with a slash are checked, since a bare name is resolved by the dynamic linker's own
  // search. stat follows links, so a symbolic link to a library passes.
  if (file.find('/') != std::string::npos &&
      (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) {
    OutputDebugFmt("CallWinApi: cannot load %s: no such file", file);
    return nullptr;
  }
  // Handles are never closed: a library once loaded stays, as the page may
  // hold addresses into it.
  void* library = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  // The first attempt only finds a library already in the process; this one really loads it and
  // runs its initialisers.
  if (library == nullptr) library = dlopen(file.c_str(), RTLD_LAZY);
  if (library == nullptr) {
    const char* why = dlerror();
    OutputDebugFmt("CallWinApi: cannot load %s: %s", file, why ? why : "");
    return nullptr;
  }
  dlerror();
  void* fn = dlsym(library, std::string(apiName).c_str());
  if (fn == nullptr) OutputDebugFmt("CallWinApi: %s has no function %s", file, apiName);
  return fn;
}

namespace {

std::shared_ptr<PreparedCall> Prepare(const std::vector<ArgKind>& kinds, ArgKind resultKind) {
  auto prepared = std::make_shared<PreparedCall>();
  prepared->types.reserve(kinds.size());
  for (ArgKind kind : kinds) prepared->types.push_back(FfiTypeOf(kind));
  // Null means void only as a result. As an argument it is a null pointer, which is what FfiTypeOf
  // answers for it.
  ffi_type* resultType = resultKind == ArgKind::Null ? &ffi_type_void : FfiTypeOf(resultKind);
  if (ffi_prep_cif(&prepared->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(kinds.size()), resultType,
                   prepared->types.data()) != FFI_OK)
    throw std::runtime_error("libffi cannot describe the call");
  return prepared;
}

// prepared must come from Prepare with the kinds of these args, in this order, and the same
// resultKind: libffi reads each slot by the described type and cannot notice a mismatch.
NativeResult CallPrepared(const PreparedCall& prepared, void* fn,
                          const std::vector<NativeArg>& args, ArgKind resultKind) {
  // Most functions take a handful of arguments: their slots live on the stack.
  constexpr size_t kInlineArgs = 16;
  std::array<ArgSlot, kInlineArgs> inlineSlots;
  std::array<void*, kInlineArgs> inlineValues;
  std::vector<ArgSlot> heapSlots;
  std::vector<void*> heapValues;
  ArgSlot* slots = inlineSlots.data();
  void** values = inlineValues.data();
  if (args.size() > kInlineArgs) {
    // Sized once, before any address is taken. values points into the slots, so growing the vector
    // later would leave dangling pointers.
    heapSlots.resize(args.size());
    heapValues.resize(args.size());
    slots = heapSlots.data();
    values = heapValues.data();
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const NativeArg& arg = args[i];
    ArgSlot& slot = slots[i];
    // Clears the whole slot, as the narrower members below write only part of it.
    slot.i64 = 0;
    switch (arg.kind) {
      case ArgKind::Int:
      case ArgKind::Bool:
      case ArgKind::WChar:
        slot.i32 = static_cast<int32_t>(arg.integer);
        break;
      case ArgKind::Char:
        slot.c = static_cast<signed char>(arg.integer);
        break;
      case ArgKind::Int64:
        slot.i64 = arg.integer;
        break;
      case ArgKind::Double:
        slot.d = arg.real;
        break;
      case ArgKind::Null:
        slot.p = nullptr;
        break;
      case ArgKind::PVoid:
        slot.p = reinterpret_cast<void*>(static_cast<uintptr_t>(arg.integer));
        break;
      case ArgKind::String:
        // The function gets the argument's own buffer. It may change the text in place but must
        // stay within its length, and CallRecord does not carry such changes back to the page.
        slot.p = const_cast<char*>(arg.text.c_str());
        break;
      case ArgKind::WString:
        slot.p = const_cast<wchar_t*>(arg.wide.c_str());
        break;
    }
    values[i] = &slot;
  }
  // libffi writes integer results narrower than a register as a full ffi_arg, so the buffer must
  // be at least that large even for a CHAR; a plain char here would be overrun.
  union {
    ffi_arg word;
    int64_t i64;
    double d;
    void* p;
  } returned;
  std::memset(&returned, 0, sizeof returned);
  ffi_call(const_cast<ffi_cif*>(&prepared.cif), FFI_FN(fn), &returned, values);

  NativeResult result;
  switch (resultKind) {
    case ArgKind::Null:
      break;
    case ArgKind::Double:
      result.real = returned.d;
      break;
    case ArgKind::Int64:
      result.bits = static_cast<uint64_t>(returned.i64);
      break;
    case ArgKind::String:
    case ArgKind::WString:
    case ArgKind::PVoid:
      result.bits = reinterpret_cast<uintptr_t>(returned.p);
      break;
    default:
      // Small integer kinds come back widened to a whole register word.
      result.bits = static_cast<uint64_t>(returned.word);
      break;
  }
  return result;
}

}  // namespace

// Describes the call anew each time; CallRecord is the path that reuses the description.
NativeResult CallFunction(void* fn, const std::vector<NativeArg>& args, ArgKind resultKind) {
  std::vector<ArgKind> kinds;
  kinds.reserve(args.size());
  for (const NativeArg& arg : args) kinds.push_back(arg.kind);
  return CallPrepared(*Prepare(kinds, resultKind), fn, args, resultKind);
}

bridge::Value CallRecord(TWinApiRec& rec, const std::vector<std::string>& texts) {
  const std::vector<ArgKind>& kinds = rec.ParamsDef();
  if (texts.size() != kinds.size()) throw std::invalid_argument("argument count");
  std::vector<NativeArg> args;
  args.reserve(kinds.size());
  // Conversion comes before the lookup, so a text that does not fit its kind throws even when the
  // library is missing.
  for (size_t i = 0; i < kinds.size(); ++i) args.push_back(ConvertArgument(kinds[i], texts[i]));
  void* fn = rec.FoundFunction();
  if (fn == nullptr) {
    // Looked up again on every call until found: the library may appear later.
    fn = FindFunction(rec.ModuleName(), rec.ApiName());
    // A zeroed result goes through the usual conversion: INT answers 0, STRING the empty text,
    // NULL null. The page cannot tell this from a function that returned 0.
    if (fn == nullptr) return ConvertResult(rec.RetDef(), NativeResult{});
    rec.SetFoundFunction(fn);
  }
  // The description cannot go stale, since a record's kinds are fixed at construction and
  // registering the function again replaces the whole record.
  if (!rec.Prepared()) rec.SetPrepared(Prepare(kinds, rec.RetDef()));
  return ConvertResult(rec.RetDef(), CallPrepared(*rec.Prepared(), fn, args, rec.RetDef()));
}

std::vector<std::string> ElementTexts(const bridge::ValueView& array) {
  std::vector<std::string> texts;
  if (array.kind != bridge::ValueKind::Array) return texts;
  if (PlainElementTexts(array.text, texts)) return texts;
  // Drops what the quick reader left behind: for "[1,2.5]" it had stored "1" before giving up at
  // the fraction, and the full parse starts over.
  texts.clear();
  // With exceptions switched off, malformed text gives a discarded value, which is no array and so
  // yields no elements.
  const nlohmann::json parsed = nlohmann::json::parse(array.text, nullptr, false);
  if (!parsed.is_array()) return texts;
  for (const nlohmann::json& element : parsed) {
    bridge::ValueView view;
    // Declared outside the branch that fills it, so that the dumped text still exists when
    // ToString reads the view.
    std::string json;
    if (element.is_string()) {
      view.kind = bridge::ValueKind::String;
      view.text = element.get_ref<const std::string&>();
    } else if (element.is_number()) {
      view.kind = bridge::ValueKind::Number;
      // Read as a double like the page's own numbers, so an integer past 2^53 is rounded here just
      // as it would be in the script.
      view.number = element.get<double>();
    } else if (element.is_boolean()) {
      view.kind = bridge::ValueKind::Boolean;
      view.boolean = element.get<bool>();
    } else if (element.is_null()) {
      view.kind = bridge::ValueKind::Null;
    } else {
      json = element.dump();
      view.kind = element.is_array() ? bridge::ValueKind::Array : bridge::ValueKind::Object;
      view.text = json;
    }
    texts.push_back(bridge::ToString(view));
  }
  return texts;
}

}  // namespace orvex::native
