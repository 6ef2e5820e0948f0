#pragma once
// Calling a function of a shared library that a page described by kinds:
// each argument text becomes a C value of its kind, the call goes through
// libffi with the platform's C calling convention, and the result comes back
// as a script value.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/native/win_api_registry.h"
#include "host/wire/value.h"

namespace orvex::native {

// One argument converted from its text. STRING and WSTRING own the
// zero-terminated text the function is handed, valid until the call returns.
struct NativeArg {
  ArgKind kind = ArgKind::Null;
  int64_t integer = 0;  // Null, Int, Int64, Bool, Char, WChar, PVoid (wrapped to the kind's width)
  double real = 0;      // Double
  std::string text;     // String: the locale's character set
  std::wstring wide;    // WString: wchar_t, UTF-32 on Linux
};

// Converts a text by kind. Integers are decimal or hexadecimal ("0x1F",
// "$1F"), a leading sign allowed, and must fit the kind's width signed or
// unsigned; BOOL takes "true"/"false" (any case) or an integer; DOUBLE the
// script language's number syntax. Throws std::invalid_argument otherwise.
NativeArg ConvertArgument(ArgKind kind, std::string_view text);

// What a function handed back: the integer register's bits, or the double.
struct NativeResult {
  uint64_t bits = 0;
  double real = 0;
};

// The answer for a result of this kind. 64-bit integers and addresses
// beyond 2^53 answer their decimal text (a number would lose digits); a
// text result at address 0, and a CHAR or WCHAR of 0, answer the empty text.
bridge::Value ConvertResult(ArgKind kind, const NativeResult& result);

// The file dlopen is asked for: the Windows C runtime's names (msvcrt,
// ucrtbase, with or without ".dll") stand for the C library; every other
// name is used as written (a bare file name is looked up the way the
// dynamic linker does, a name with a slash is a path).
std::string LibraryFileName(std::string_view moduleName);

// The exported function: its library already loaded in the process, else
// loaded now and kept. Null when either cannot be found (a debug line says
// why).
void* FindFunction(std::string_view moduleName, std::string_view apiName);

// Calls fn with the arguments in order and the result kind's C type.
NativeResult CallFunction(void* fn, const std::vector<NativeArg>& args, ArgKind resultKind);

// Converts the texts by the record's kinds, finds the function and calls it;
// the answer is ConvertResult of what it returned, or of 0 when the library
// or the function is missing. texts must hold one entry per declared kind.
// A text that is not of its kind throws std::invalid_argument before any call.
// The function found is kept in the record for its next call.
bridge::Value CallRecord(TWinApiRec& rec, const std::vector<std::string>& texts);

// The elements of an array argument (JSON text) as the script language's
// ToString reads them; an object that is no array has none.
std::vector<std::string> ElementTexts(const bridge::ValueView& array);

}  // namespace orvex::native
