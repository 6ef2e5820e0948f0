// The native calls against real libraries: the C library, the maths library
// and a test library with a function for every kind.
#include "host/core/native/native_call.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "host/core/native/win_api_registry.h"
#include "tests/support/sandbox.h"
#include "tests/support/scoped_env.h"

namespace orvex::native {
namespace {

using bridge::Value;
using bridge::ValueKind;

// Follows a native call from end to end: kind names become ArgKind values, records are registered
// and found, texts become arguments, a library and function are looked up, and the raw result
// becomes a JSON value. The first tests take these steps one at a time; the NativeCalls fixture
// then makes whole calls through CallRecord into the C library, the maths library and the test
// library at ORVEX_NATIVE_TESTLIB. Results are mostly compared as JSON text, which shows the value
// and also whether it is a number or a string. The test library counts its calls, so a test can
// prove that a refused argument stopped one.
std::string Json(const Value& v) { return v.ToJson(); }

// Unknown names fall back to ArgKind::Null instead of failing. Names are not trimmed, so "INT "
// with its trailing space is unknown too, while "pstr" and "PWSTR" are second names for the two
// text kinds.
TEST(WinApiKinds, NamesMatchWithoutRegardToCaseAndUnknownNamesAreNull) {
  const std::pair<const char*, ArgKind> cases[] = {
      {"NULL", ArgKind::Null},     {"int", ArgKind::Int},       {"Int64", ArgKind::Int64},
      {"BOOL", ArgKind::Bool},     {"char", ArgKind::Char},     {"WCHAR", ArgKind::WChar},
      {"double", ArgKind::Double}, {"STRING", ArgKind::String}, {"wstring", ArgKind::WString},
      {"pstr", ArgKind::String},   {"PWSTR", ArgKind::WString}, {"pvoid", ArgKind::PVoid},
      {"", ArgKind::Null},         {"LONG", ArgKind::Null},     {"INT ", ArgKind::Null},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(KindOfName(name), kind) << name;
}

TEST(WinApiRegistry, KeysIgnoreCaseAndASecondRegistrationReplacesTheFirst) {
  WinApiRegistry registry;
  registry.Register(std::make_unique<TWinApiRec>(
      "libc.so.6", "strlen", std::vector<ArgKind>{ArgKind::String}, ArgKind::Int));
  ASSERT_NE(registry.Find("LIBC.SO.6", "STRLEN"), nullptr);
  EXPECT_EQ(registry.Find("libc.so.6", "strlen")->UniqueFlag(), "[libc.so.6][strlen]");
  // The second record differs in its parameters and its result kind, so the checks below can tell
  // which of the two the registry kept.
  registry.Register(
      std::make_unique<TWinApiRec>("LibC.so.6", "StrLen", std::vector<ArgKind>{}, ArgKind::Int64));
  EXPECT_EQ(registry.Size(), 1u);
  // Looked up afresh, because the registry owns its records and the earlier one has just been
  // replaced.
  const TWinApiRec* rec = registry.Find("libc.so.6", "strlen");
  ASSERT_NE(rec, nullptr);
  EXPECT_TRUE(rec->ParamsDef().empty());
  EXPECT_EQ(rec->RetDef(), ArgKind::Int64);
  // Only the lookup ignores case; the record keeps the spelling of the latest registration.
  EXPECT_EQ(rec->ModuleName(), "LibC.so.6");
  EXPECT_EQ(registry.Find("libc.so.6", "strlen2"), nullptr);
}

TEST(NativeArguments, TextsConvertByKind) {
  struct Case {
    ArgKind kind;
    const char* text;
    // Expected content of the integer slot, which carries every kind in this table: a Bool as 0 or
    // 1, a Char as its first byte, a WChar as its first code point.
    int64_t integer;
  } cases[] = {
      {ArgKind::Int, "42", 42},
      {ArgKind::Int, " -7 ", -7},
      {ArgKind::Int, "0x1F", 31},
      {ArgKind::Int, "$ff", 255},
      {ArgKind::Int, "4294967295", -1},  // unsigned 32 bits wrap, as a DWORD would
      {ArgKind::Int, "-2147483648", INT32_MIN},
      {ArgKind::Int64, "9007199254740993", 9007199254740993LL},
      {ArgKind::Int64, "-9223372036854775808", INT64_MIN},
      {ArgKind::Int64, "18446744073709551615", -1},
      {ArgKind::PVoid, "0x7fff0000", 0x7fff0000},
      {ArgKind::Bool, "TRUE", 1},
      {ArgKind::Bool, "false", 0},
      {ArgKind::Bool, "2", 1},
      {ArgKind::Bool, "0", 0},
      {ArgKind::Char, "Abc", 'A'},
      {ArgKind::Char, "", 0},
      {ArgKind::WChar, "é", 0xE9},
      {ArgKind::WChar, "😀", 0x1F600},
      {ArgKind::WChar, "", 0},
      {ArgKind::Null, "anything", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConvertArgument(c.kind, c.text).integer, c.integer) << c.text;
  // A Double travels in its own slot, because the C ABI passes floating-point arguments in other
  // registers than integers.
  EXPECT_EQ(ConvertArgument(ArgKind::Double, "2.5").real, 2.5);
  EXPECT_EQ(ConvertArgument(ArgKind::Double, " 1e3 ").real, 1000);
  EXPECT_EQ(ConvertArgument(ArgKind::String, "abc").text, "abc");
  // wchar_t has 32 bits on Linux, so the emoji is one wide character and not a surrogate pair.
  EXPECT_EQ(ConvertArgument(ArgKind::WString, "aé😀").wide, L"aé😀");
}

// Int takes anything from -2147483648 to 4294967295, so the two out-of-range rows lie one step
// outside each end. A prefix without digits, trailing letters and fractions are refused as well,
// and nothing is cut short to make it fit.
TEST(NativeArguments, TextsNotOfTheirKindAreRefused) {
  const std::pair<ArgKind, const char*> cases[] = {
      {ArgKind::Int, "abc"},
      {ArgKind::Int, ""},
      {ArgKind::Int, "12x"},
      {ArgKind::Int, "4294967296"},
      {ArgKind::Int, "-2147483649"},
      {ArgKind::Int, "1.5"},
      {ArgKind::Int64, "18446744073709551616"},
      {ArgKind::Bool, "yes"},
      {ArgKind::PVoid, "0x"},
      {ArgKind::Double, "two"},
  };
  for (const auto& [kind, text] : cases)
    EXPECT_THROW(ConvertArgument(kind, text), std::invalid_argument) << text;
}

// Int64 and PVoid results become JSON strings once their size passes 2^53, since a double no
// longer holds every integer there: 2^53 stays a number, 2^53 + 1 is quoted. PVoid is read as
// unsigned, so a high address comes out positive. Narrow kinds ignore the upper bits: 0x141 as a
// Char is 0x41, "A". The lone surrogate 0xD800 becomes U+FFFD.
TEST(NativeResults, ConvertByKind) {
  struct Case {
    ArgKind kind;
    uint64_t bits;
    const char* json;
  } cases[] = {
      {ArgKind::Null, 5, "null"},
      {ArgKind::Int, 0xFFFFFFFFu, "-1"},
      {ArgKind::Int, 0x1'0000'0007u, "7"},  // only the low 32 bits count
      {ArgKind::Int64, uint64_t{1} << 53, "9007199254740992"},
      {ArgKind::Int64, (uint64_t{1} << 53) + 1, "\"9007199254740993\""},
      {ArgKind::Int64, static_cast<uint64_t>(-(int64_t{1} << 53) - 1), "\"-9007199254740993\""},
      {ArgKind::Int64, static_cast<uint64_t>(-5), "-5"},
      {ArgKind::PVoid, 0x7fff0000, "2147418112"},
      {ArgKind::PVoid, 0xFFFF800000000001ull, "\"18446603336221196289\""},
      {ArgKind::Bool, 0x100, "false"},  // only the low byte counts
      {ArgKind::Bool, 0x1, "true"},
      {ArgKind::Char, 0x141, "\"A\""},
      {ArgKind::Char, 0, "\"\""},
      {ArgKind::WChar, 0xE9, "\"é\""},
      {ArgKind::WChar, 0xD800, "\"\xEF\xBF\xBD\""},
      {ArgKind::WChar, 0, "\"\""},
      {ArgKind::String, 0, "\"\""},
      {ArgKind::WString, 0, "\"\""},
  };
  // The first member is the integer result and the second the floating-point one; the kind decides
  // which is read.
  for (const Case& c : cases) EXPECT_EQ(Json(ConvertResult(c.kind, {c.bits, 0})), c.json) << c.bits;
  EXPECT_EQ(Json(ConvertResult(ArgKind::Double, {0, 2.5})), "2.5");
  const char text[] = "hi";
  EXPECT_EQ(Json(ConvertResult(ArgKind::String, {reinterpret_cast<uintptr_t>(text), 0})), "\"hi\"");
}

// The mapping ignores case and works with or without ".dll". A Windows library without a
// counterpart keeps its name, so loading it fails later and the call answers zero.
TEST(NativeLibraries, TheWindowsCRuntimeIsTheCLibraryAndOtherNamesStay) {
  EXPECT_EQ(LibraryFileName("msvcrt.dll"), "libc.so.6");
  EXPECT_EQ(LibraryFileName("MSVCRT"), "libc.so.6");
  EXPECT_EQ(LibraryFileName("ucrtbase.dll"), "libc.so.6");
  EXPECT_EQ(LibraryFileName("kernel32.dll"), "kernel32.dll");
  EXPECT_EQ(LibraryFileName("/opt/lib/libx.so"), "/opt/lib/libx.so");
}

TEST(NativeArrays, ElementsReadAsText) {
  const std::string json = R"(["a",1,2.5,true,null,[1,2],{"x":1},1e21])";
  const bridge::ValueView array{ValueKind::Array, 0, false, json};
  // Elements turn into text as JavaScript's String() would do it: a nested array is joined with
  // commas, an object reads "[object Object]", and 1e21 gains its plus sign.
  EXPECT_EQ(ElementTexts(array), (std::vector<std::string>{"a", "1", "2.5", "true", "null", "1,2",
                                                           "[object Object]", "1e+21"}));
  // Compact arrays of plain texts and integers are read without a JSON tree;
  // everything else must read the same through the full parser.
  const struct {
    const char* json;
    std::vector<std::string> texts;
  } cases[] = {
      {"[]", {}},
      {R"(["-5"])", {"-5"}},
      {R"(["libc.so.6",0,-12,123456789012345,true,false,null,""])",
       {"libc.so.6", "0", "-12", "123456789012345", "true", "false", "null", ""}},
      {R"(["a\"b","c"])", {"a\"b", "c"}},
      {R"(["caf\u00e9","\u00e9"])", {"caf\u00e9", "\u00e9"}},
      {"[\"caf\xc3\xa9\"]", {"caf\xc3\xa9"}},
      {"[1.5,-0,1e2,1234567890123456]", {"1.5", "0", "100", "1234567890123456"}},
      {R"([ 1 , "a" ])", {"1", "a"}},
      {"[01]", {}},
      {R"(["a",])", {}},
      {R"([,1])", {}},
      {R"(["a)", {}},
      {R"(["a"1])", {}},
      {"[1,[2,3],{}]", {"1", "2,3", "[object Object]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // A malformed array gives no texts at all, not even those before the fault: ["a"1] yields an
    // empty list, not "a".
    EXPECT_EQ(ElementTexts({ValueKind::Array, 0, false, c.json}), c.texts);
  }
  const std::string object = R"({"length":2})";
  EXPECT_TRUE(ElementTexts({ValueKind::Object, 0, false, object}).empty());
  // The kind decides, not the text: a string that looks like an array has no elements.
  EXPECT_TRUE(ElementTexts({ValueKind::String, 0, false, "[1]"}).empty());
}

class NativeCalls : public ::testing::Test {
 protected:
  // Builds a new record for each call, so the function must be found again every time. Texts pair
  // with kinds by position.
  Value Call(const char* module, const char* api, std::vector<ArgKind> kinds, ArgKind result,
             std::vector<std::string> texts) {
    TWinApiRec rec(module, api, std::move(kinds), result);
    return CallRecord(rec, texts);
  }
  std::string Lib() const { return ORVEX_NATIVE_TESTLIB; }
  // Reading the counter does not raise it, so asking between two calls leaves the difference
  // intact.
  int Touched() {
    return static_cast<int>(
        Call(ORVEX_NATIVE_TESTLIB, "kinds_touched", {}, ArgKind::Int, {}).number());
  }
};

TEST_F(NativeCalls, CLibraryAndMathsLibrary) {
  using K = ArgKind;
  // The count is in bytes: "é" takes two in UTF-8, so five characters give 6.
  EXPECT_EQ(Json(Call("libc.so.6", "strlen", {K::String}, K::Int, {"héllo"})), "6");
  EXPECT_EQ(Json(Call("msvcrt.dll", "abs", {K::Int}, K::Int, {"-42"})), "42");
  EXPECT_EQ(Call("libc.so.6", "getpid", {}, K::Int, {}).number(), getpid());
  // The call runs inside this process, so getenv sees the variable set here.
  testing::ScopedEnv env("ORVEX_NATIVE_TEST", "value é");
  EXPECT_EQ(Json(Call("libc.so.6", "getenv", {K::String}, K::String, {"ORVEX_NATIVE_TEST"})),
            "\"value é\"");
  EXPECT_EQ(Json(Call("libc.so.6", "getenv", {K::String}, K::String, {"ORVEX_NO_SUCH_VAR"})),
            "\"\"");
  // The expected text goes through Value::Number as well, so the test does not depend on how many
  // digits are written.
  EXPECT_EQ(Json(Call("libm.so.6", "pow", {K::Double, K::Double}, K::Double, {"2", "0.5"})),
            bridge::Value::Number(std::sqrt(2.0)).ToJson());
  EXPECT_EQ(Json(Call("libm.so.6", "floor", {K::Double}, K::Double, {"-2.5"})), "-3");
}

TEST_F(NativeCalls, EveryKindThroughTheTestLibrary) {
  using K = ArgKind;
  struct Case {
    const char* api;
    std::vector<ArgKind> kinds;
    // May differ from what the C function returns: kinds_reverse read as PVoid gives the buffer's
    // address, and kinds_add_int read as Null drops the sum.
    ArgKind result;
    std::vector<std::string> texts;
    // nullptr marks a result that cannot be known beforehand.
    const char* json;
  } cases[] = {
      {"kinds_add_int", {K::Int, K::Int}, K::Int, {"2147483647", "1"}, "-2147483648"},
      {"kinds_add_int64", {K::Int64, K::Int64}, K::Int64, {"4294967296", "5"}, "4294967301"},
      {"kinds_add_int64",
       {K::Int64, K::Int64},
       K::Int64,
       {"9007199254740992", "1"},
       "\"9007199254740993\""},
      {"kinds_big", {}, K::Int64, {}, "\"9007199254740993\""},
      {"kinds_not", {K::Bool}, K::Bool, {"true"}, "false"},
      {"kinds_not", {K::Bool}, K::Bool, {"FALSE"}, "true"},
      {"kinds_is_positive", {K::Int}, K::Bool, {"3"}, "true"},
      {"kinds_is_positive", {K::Int}, K::Bool, {"-3"}, "false"},
      {"kinds_upper", {K::Char}, K::Char, {"q"}, "\"Q\""},
      {"kinds_next_wchar", {K::WChar}, K::WChar, {"é"}, "\"ê\""},
      {"kinds_next_wchar", {K::WChar}, K::WChar, {"😀"}, "\"😁\""},
      {"kinds_scale", {K::Double, K::Double}, K::Double, {"1.5", "-4"}, "-6"},
      {"kinds_reverse", {K::String}, K::String, {"abc"}, "\"cba\""},
      {"kinds_reverse", {K::String}, K::PVoid, {""}, nullptr},  // an address: checked below
      {"kinds_wide_reverse", {K::WString}, K::WString, {"aé😀"}, "\"😀éa\""},
      {"kinds_wide_length", {K::WString}, K::Int, {"aé😀"}, "3"},
      {"kinds_null_text", {}, K::String, {}, "\"\""},
      {"kinds_null_wide_text", {}, K::WString, {}, "\"\""},
      {"kinds_address_plus", {K::PVoid, K::Int}, K::PVoid, {"4096", "16"}, "4112"},
      {"kinds_high_address", {}, K::PVoid, {}, "\"18446603336221196289\""},
      {"kinds_is_null", {K::Null}, K::Int, {"ignored"}, "1"},
      {"kinds_is_null", {K::PVoid}, K::Int, {"0"}, "1"},
      {"kinds_add_int", {K::Int, K::Int}, K::Null, {"1", "2"}, "null"},
      {"kinds_mixed",
       {K::Int, K::Double, K::Int64, K::String, K::Char, K::Double, K::Int, K::Double, K::Int,
        K::Double, K::Int, K::Double, K::Int, K::Double, K::Double, K::Double},
       K::Double,
       {"1", "0.5", "10000000000", "four", "A", "0.25", "2", "0.125", "3", "1", "4", "2", "5", "3",
        "4", "5"},
       "10000000099.875"},  // 1e10 + 1+.5+4+65+.25+2+.125+3+1+4+2+5+3+4+5
  };
  // The kinds_mixed row has eight integer or pointer arguments and eight doubles. x86-64 Linux
  // passes only six of the former in registers, so the last two test the stack slots too.
  for (const Case& c : cases) {
    const Value answer = Call(ORVEX_NATIVE_TESTLIB, c.api, c.kinds, c.result, c.texts);
    if (c.json != nullptr) {
      EXPECT_EQ(Json(answer), c.json) << c.api;
    } else {
      EXPECT_GT(answer.number(), 0) << c.api;
    }
  }
}

// The answer is the same as converting a zero result: 0, false, an empty text or null, by kind. No
// exception is thrown, whether the library or only the function is missing.
TEST_F(NativeCalls, AMissingLibraryOrFunctionAnswersZeroByKindWithoutACall) {
  using K = ArgKind;
  const std::pair<ArgKind, const char*> results[] = {
      {K::Int, "0"},        {K::Bool, "false"}, {K::String, "\"\""},
      {K::WString, "\"\""}, {K::Null, "null"},  {K::Double, "0"},
      {K::Int64, "0"},      {K::Char, "\"\""},  {K::PVoid, "0"},
  };
  for (const auto& [kind, json] : results) {
    EXPECT_EQ(Json(Call("liborvex-no-such-library.so", "f", {K::Int}, kind, {"1"})), json);
    EXPECT_EQ(Json(Call("kernel32.dll", "GetTickCount", {}, kind, {})), json);
    EXPECT_EQ(Json(Call("libc.so.6", "orvex_no_such_function", {}, kind, {})), json);
    EXPECT_EQ(Json(Call("", "strlen", {}, kind, {})), json);
  }
}

TEST_F(NativeCalls, ATextNotOfItsKindStopsTheCallBeforeItIsMade) {
  // The counter belongs to the loaded library and other tests raise it too, so only differences
  // mean anything.
  const int before = Touched();
  EXPECT_THROW(Call(ORVEX_NATIVE_TESTLIB, "kinds_add_int", {ArgKind::Int, ArgKind::Int},
                    ArgKind::Int, {"1", "one"}),
               std::invalid_argument);
  // The first text was good and only the second was refused, so every argument must be converted
  // before the function is entered.
  EXPECT_EQ(Touched(), before);
  EXPECT_EQ(Json(Call(ORVEX_NATIVE_TESTLIB, "kinds_add_int", {ArgKind::Int, ArgKind::Int},
                      ArgKind::Int, {"1", "2"})),
            "3");
  // A valid call raises the counter by exactly one, which shows that the unchanged count above was
  // no accident.
  EXPECT_EQ(Touched(), before + 1);
}

TEST_F(NativeCalls, ALibraryLoadedStaysAndAFoundFunctionIsKeptForTheNextCall) {
  TWinApiRec found(Lib(), "kinds_touched", {}, ArgKind::Int);
  CallRecord(found, {});
  // RTLD_NOLOAD loads nothing and returns a handle only if the library is already in the process,
  // so this fails if CallRecord closed it after the call.
  EXPECT_NE(dlopen(ORVEX_NATIVE_TESTLIB, RTLD_LAZY | RTLD_NOLOAD), nullptr);
  EXPECT_EQ(found.FoundFunction(),
            dlsym(dlopen(ORVEX_NATIVE_TESTLIB, RTLD_LAZY | RTLD_NOLOAD), "kinds_touched"));
  TWinApiRec missing("libc.so.6", "orvex_no_such_function", {}, ArgKind::Int);
  CallRecord(missing, {});
  // The C library itself loads, but a failed lookup leaves the record without a function.
  EXPECT_EQ(missing.FoundFunction(), nullptr);
}

}  // namespace
}  // namespace orvex::native
