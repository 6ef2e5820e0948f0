/*
 * Checks what happens to values on their way into a hive and back: text, numbers, typed raw data,
 * enumeration and deletion. Values go in through the user shorthands, the one-call helpers or an
 * open handle, and come out through a different call or spelling where possible. Raw bytes are
 * compared as well as decoded results, because the readers interpret the stored data by its size
 * and content and do not insist on a matching type.
 */
#include <gtest/gtest.h>

#include "tests/uninstaller/util/sandbox.h"
#include "uninstaller/util/registry/registry.h"

using namespace orvex::util;

namespace {

// The middle part holds a comma, a space and a dot, which must count as ordinary characters; only
// the backslash separates keys.
const std::wstring kVendorKey = L"SOFTWARE\\Damrell, Inc.\\Orvex";

using RegistryValues = RegistrySandbox;

TEST_F(RegistryValues, UserStringsRoundTripWithoutTerminatorAndIgnoreCase) {
  // The lengths 259 and 260 lie on either side of the classic Windows path limit. The third text
  // mixes Chinese characters with one outside the 16-bit range.
  const std::wstring texts[] = {L"",
                                L"C:/x",
                                L"\u4e2d\u6587 \U0001F600",
                                std::wstring(259, L'a'),
                                std::wstring(260, L'b'),
                                std::wstring(100000, L'c')};
  for (const auto& text : texts) {
    // All texts go to the same value, so each write must replace the previous data whole, whether
    // it was shorter or longer.
    ASSERT_TRUE(WriteUserRegString(kVendorKey, L"InstallPath", text));
    // No 260-character cap: every length reads back whole.
    EXPECT_EQ(ReadUserRegString(L"software\\DAMRELL, INC.\\orvex", L"installpath"), text);
    const HKEY key = OpenOrCreateRegKey(HKEY_CURRENT_USER, kVendorKey, KEY_READ, false);
    ASSERT_NE(key, nullptr);
    RegValue value;
    ASSERT_TRUE(ReadRegValue(key, L"INSTALLPATH", value));
    EXPECT_EQ(value.type, REG_SZ);
    EXPECT_EQ(value.name, L"InstallPath");  // the first spelling stays
    EXPECT_EQ(value.data, RegTextData(text));
    // Text is stored as UTF-16 without a terminator, two bytes per unit. The emoji is one wchar_t
    // here but takes two units, hence the extra 2: the third text has 4 characters and 4 * 2 + 2 =
    // 10 bytes.
    EXPECT_EQ(value.data.size(),
              text.size() * 2 + (text.find(L'\U0001F600') != std::wstring::npos ? 2 : 0));
    EXPECT_TRUE(CloseRegKey(key));
  }
}

TEST_F(RegistryValues, MissingKeysAndValuesGiveEmptyAndZero) {
  EXPECT_EQ(ReadUserRegString(L"No\\Such\\Key", L"x"), L"");
  EXPECT_EQ(ReadUserRegDword(L"No\\Such\\Key", L"x"), 0u);
  // Creates the key, so the next two reads miss only the value and not the path to it.
  ASSERT_TRUE(WriteUserRegString(kVendorKey, L"Present", L"yes"));
  EXPECT_EQ(ReadUserRegString(kVendorKey, L"Absent"), L"");
  EXPECT_EQ(ReadUserRegDword(kVendorKey, L"Absent"), 0u);
  EXPECT_EQ(ReadRegDwordAt(HKEY_LOCAL_MACHINE, kVendorKey, L"Present", KEY_READ), 0u);
}

// Both readers ignore the type. The number takes the bytes as little-endian and fills up with
// zeros: "ab" is 61 00 62 00 and gives 0x00620061. The text takes the same bytes as 16-bit units
// up to the first zero unit, so 65 reads as "A". For the bytes 1, 2, 3 the units are 0x0201 and,
// with the odd byte padded, 0x0003.
TEST_F(RegistryValues, DwordReadsAnyDataOfAtMostFourBytes) {
  const HKEY key = OpenOrCreateRegKey(HKEY_CURRENT_USER, kVendorKey, KEY_ALL_ACCESS, true);
  ASSERT_NE(key, nullptr);
  const struct {
    uint32_t type;
    RegData data;
    // Zero stands for empty data and also for data longer than four bytes: "abc" has six bytes and
    // a QWORD eight, and neither is cut down to its first four.
    uint32_t number;
    std::wstring text;  // what ReadRegString makes of the same data
  } cases[] = {
      {REG_SZ, RegTextData(L"a"), 0x61, L"a"},
      {REG_SZ, RegTextData(L"ab"), 0x00620061, L"ab"},
      {REG_SZ, RegTextData(L"abc"), 0, L"abc"},
      {REG_DWORD, RegDwordData(0x12345678), 0x12345678, L"\u5678\u1234"},
      {REG_DWORD, RegDwordData(65), 65, L"A"},
      {REG_BINARY, RegData{1, 2, 3}, 0x030201, L"\u0201\u0003"},
      {REG_BINARY, RegData{}, 0, L""},
      {REG_QWORD, RegQwordData(7), 0, L"\u0007"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(WriteRegValue(key, L"Probe", c.type, c.data));
    EXPECT_EQ(ReadRegDword(key, L"probe"), c.number) << c.type;
    EXPECT_EQ(ReadRegString(key, L"probe"), c.text) << c.type;
  }
  CloseRegKey(key);
}

TEST_F(RegistryValues, DwordsAndFlagsOnBothHives) {
  ASSERT_TRUE(
      WriteRegDwordAt(HKEY_LOCAL_MACHINE, L"Uninstall\\Orvex", L"NoModify", KEY_ALL_ACCESS, 1));
  // The largest value must come back unchanged, without being clipped or taken as negative.
  // KEY_WRITE is enough here, as nothing is read.
  ASSERT_TRUE(WriteRegDwordAt(HKEY_LOCAL_MACHINE, L"Uninstall\\Orvex", L"EstimatedSize", KEY_WRITE,
                              0xFFFFFFFF));
  EXPECT_EQ(ReadRegDwordAt(HKEY_LOCAL_MACHINE, L"uninstall\\orvex", L"estimatedsize", KEY_READ),
            0xFFFFFFFFu);
  // Setting a flag stores the number 1 and creates the key on the way, which is why the open
  // further down needs no create flag.
  ASSERT_TRUE(SetUserRegFlag(kVendorKey, L"FirstRun"));
  EXPECT_EQ(ReadUserRegDword(kVendorKey, L"firstrun"), 1u);
  // The two hives are apart.
  EXPECT_EQ(ReadUserRegDword(L"Uninstall\\Orvex", L"NoModify"), 0u);
  const HKEY key = OpenOrCreateRegKey(HKEY_CURRENT_USER, kVendorKey, KEY_ALL_ACCESS, false);
  ASSERT_TRUE(SetRegFlag(key, L"Other"));
  ASSERT_TRUE(WriteRegDword(key, L"Count", 42));
  EXPECT_EQ(ReadRegDword(key, L"COUNT"), 42u);
  CloseRegKey(key);
}

TEST_F(RegistryValues, TypedValuesAreStoredAndEnumeratedInFirstWrittenOrder) {
  const HKEY key = OpenOrCreateRegKey(HKEY_CURRENT_USER, L"Types", KEY_ALL_ACCESS, true);
  ASSERT_NE(key, nullptr);
  // The order matters, since the checks below go by index. "Short" is a DWORD with only two bytes,
  // and the last entry has an empty name, which is valid for a value.
  const std::vector<RegValue> written = {
      {L"Text", REG_SZ, RegTextData(L"plain")},
      {L"Expand", REG_EXPAND_SZ, RegTextData(L"$HOME/x")},
      {L"Number", REG_DWORD, RegDwordData(5)},
      {L"Big", REG_QWORD, RegQwordData(0x0123456789ABCDEFull)},
      {L"Blob", REG_BINARY, RegData{0, 255, 0, 7}},
      {L"Many", REG_MULTI_SZ, RegMultiTextData({L"one", L"\u4e8c", L"three"})},
      {L"Short", REG_DWORD, RegData{9, 0}},
      {L"", REG_SZ, RegTextData(L"default value")},
  };
  for (const auto& v : written) ASSERT_TRUE(WriteRegValue(key, v.name, v.type, v.data));
  // Rewriting in another spelling keeps the name and the position.
  ASSERT_TRUE(WriteRegValue(key, L"TEXT", REG_SZ, RegTextData(L"changed")));

  std::vector<RegValue> all;
  ASSERT_TRUE(EnumRegValues(key, all));
  ASSERT_EQ(all.size(), written.size());
  for (size_t i = 0; i < all.size(); ++i) {
    // Entry 0 must still be called "Text" and come first, although it was last written as "TEXT".
    EXPECT_EQ(all[i].name, written[i].name);
    EXPECT_EQ(all[i].type, written[i].type);
    // The data of entry 0 was changed by the rewrite, so it is compared on its own after the loop.
    if (i > 0) {
      EXPECT_EQ(all[i].data, written[i].data) << all[i].name;
    }
  }
  EXPECT_EQ(RegDataText(all[0].data), L"changed");
  EXPECT_EQ(RegDataQword(all[3].data), 0x0123456789ABCDEFull);
  EXPECT_EQ(RegDataMultiText(all[5].data),
            (std::vector<std::wstring>{L"one", L"\u4e8c", L"three"}));

  // Starts with one entry to show that the call appends to the list and does not clear it.
  std::vector<std::pair<std::wstring, std::wstring>> strings = {{L"kept", L"first"}};
  ASSERT_TRUE(EnumRegStrings(HKEY_CURRENT_USER, L"types", KEY_READ, strings));
  // Only the plain and expandable strings are listed; "Many" is left out although it holds text.
  // "$HOME/x" comes back as stored, without being expanded.
  EXPECT_EQ(strings, (std::vector<std::pair<std::wstring, std::wstring>>{{L"kept", L"first"},
                                                                         {L"Text", L"changed"},
                                                                         {L"Expand", L"$HOME/x"},
                                                                         {L"", L"default value"}}));
  std::vector<std::pair<std::wstring, uint32_t>> dwords;
  ASSERT_TRUE(EnumRegDwords(HKEY_CURRENT_USER, L"TYPES", KEY_READ, dwords));
  // Selected by type, so the QWORD is missing, while the two-byte "Short" is listed as 9.
  EXPECT_EQ(dwords,
            (std::vector<std::pair<std::wstring, uint32_t>>{{L"Number", 5}, {L"Short", 9}}));

  // Needed because the calls append: the list must be empty beforehand to show that a failed
  // enumeration adds nothing.
  strings.clear();
  EXPECT_FALSE(EnumRegStrings(HKEY_CURRENT_USER, L"Missing", KEY_READ, strings));
  EXPECT_FALSE(EnumRegDwords(HKEY_CURRENT_USER, L"Missing", KEY_READ, dwords));
  EXPECT_TRUE(strings.empty());
  CloseRegKey(key);
}

TEST_F(RegistryValues, StringsCutAtTheirFirstNull) {
  const HKEY key = OpenOrCreateRegKey(HKEY_CURRENT_USER, L"Nulls", KEY_ALL_ACCESS, true);
  // The length 5 is given explicitly, as building the string from the literal alone would already
  // stop at the null and leave nothing to test.
  ASSERT_TRUE(WriteRegString(key, L"Embedded", std::wstring(L"ab\0cd", 5)));
  EXPECT_EQ(ReadRegString(key, L"Embedded"), L"ab");
  // The zero byte is the upper half of "x" and no terminator. The units are 0x0078 and, with the
  // odd last byte padded, 0x0079, so the text is "xy".
  ASSERT_TRUE(WriteRegValue(key, L"Odd", REG_SZ, RegData{'x', 0, 'y'}));
  EXPECT_EQ(ReadRegString(key, L"Odd"), L"xy");
  std::vector<std::pair<std::wstring, std::wstring>> strings;
  ASSERT_TRUE(EnumRegStrings(HKEY_CURRENT_USER, L"Nulls", KEY_READ, strings));
  // Values are listed in the order first written, so index 0 is "Embedded", cut in the same way as
  // in the direct read.
  EXPECT_EQ(strings[0].second, L"ab");
  CloseRegKey(key);
}

TEST_F(RegistryValues, DeletingValues) {
  ASSERT_TRUE(WriteUserRegString(kVendorKey, L"A", L"1"));
  ASSERT_TRUE(WriteUserRegString(kVendorKey, L"B", L"2"));
  EXPECT_TRUE(DeleteUserRegValue(kVendorKey, L"a"));
  // Deleting again reports false, as does a key that does not exist, so true means that a value
  // was really removed.
  EXPECT_FALSE(DeleteUserRegValue(kVendorKey, L"a"));
  EXPECT_FALSE(DeleteUserRegValue(L"No\\Key", L"a"));
  EXPECT_EQ(ReadUserRegString(kVendorKey, L"B"), L"2");
  // The same deletion through the helper that takes a root and an access right; the handle form
  // follows below.
  EXPECT_TRUE(DeleteRegValueAt(HKEY_CURRENT_USER, kVendorKey, L"b", KEY_ALL_ACCESS));
  EXPECT_EQ(ReadUserRegString(kVendorKey, L"B"), L"");
  ASSERT_TRUE(WriteUserRegString(kVendorKey, L"C", L"3"));
  const HKEY key = OpenOrCreateRegKey(HKEY_CURRENT_USER, kVendorKey, KEY_ALL_ACCESS, false);
  EXPECT_TRUE(DeleteRegValue(key, L"C"));
  EXPECT_FALSE(DeleteRegValue(key, L"C"));
  CloseRegKey(key);
}

}  // namespace
