/*
 * Checks the INI reader on text in memory, on files in two encodings and on the example in the
 * docs. Parse builds the object from text, Load does so from a path, and Find then looks a key up
 * by section. An absent key and an empty value are kept apart throughout.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "host/core/text/ini_file.h"
#include "tests/host/core/log/log_test_support.h"

namespace orvex {
namespace {

TEST(IniFile, FollowsPrivateProfileRules) {
  // The first match wins twice here: the second "id" loses to "ID", as case is ignored, and the
  // later [agent] section is not merged into the first, so "Other" is not found.
  const IniFile ini = IniFile::Parse(
      "\xEF\xBB\xBF"
      "orphan=before any section\r\n"
      "; comment line\r\n"
      "  [ Agent ]  \r\n"
      "  ID  =  820150914777  \r\n"
      "id=second wins never\n"
      "NoEquals\n"
      ";Hidden=1\n"
      "Quoted=\"  spaced  \"\n"
      "Single='x'\n"
      "Half=\"open\n"
      "Empty=\n"
      "Inline=a ; not a comment\n"
      "[agent]\n"
      "Other=from the second section of the name\n"
      "[Decrypt]\n"
      "Key=Tq7WbxZe3NupH5dK\n"
      "[Unclosed\n"
      "k=v\n");
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  // Quotes come off only as a matching pair, so "Half" keeps its opening one. Blanks inside the
  // quotes survive. A semicolon starts a comment at the head of a line but not inside a value, and
  // a section header without its closing bracket still opens a section.
  const Case cases[] = {
      {"Agent", "ID", "820150914777"},
      {"AGENT", "id", "820150914777"},
      {" agent ", " Id ", "820150914777"},
      {"Agent", "Quoted", "  spaced  "},
      {"Agent", "Single", "x"},
      {"Agent", "Half", "\"open"},
      {"Agent", "Empty", ""},
      {"Agent", "Inline", "a ; not a comment"},
      {"Agent", "Hidden", std::nullopt},
      {"Agent", "NoEquals", std::nullopt},
      {"Agent", "Other", std::nullopt},
      {"Agent", "orphan", std::nullopt},
      {"decrypt", "KEY", "Tq7WbxZe3NupH5dK"},
      {"Unclosed", "k", "v"},
      {"Missing", "ID", std::nullopt},
      {"Agent", " \t ", std::nullopt},  // a blank name is empty, and no key is
      {"  ", "ID", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini.Find(c.section, c.key), c.value) << c.section << "/" << c.key;
  }
  // The fallback is for a key that is absent; a key with an empty value returns the empty text.
  EXPECT_EQ(ini.GetString("Agent", "Missing", "fallback"), "fallback");
  EXPECT_EQ(ini.GetString("Agent", "Empty", "fallback"), "");
}

TEST(IniFile, LoadsFilesByTheirByteOrderMark) {
  testing::Sandbox folder;
  EXPECT_FALSE(IniFile::Load(folder.Root() / "absent.ini"));

  testing::WriteFileBytes(folder.Root() / "plain.ini", "[S]\nName=Grüße\n");
  EXPECT_EQ(IniFile::Load(folder.Root() / "plain.ini")->Find("s", "name"), "Grüße");

  // "[S]\r\nName=\u4f60\u597d\r\n" as UTF-16LE with its mark.
  std::string utf16 = "\xFF\xFE";
  // A range loop over a string literal also visits its terminating zero, which must not reach the
  // file.
  for (char16_t c : u"[S]\r\nName=\u4f60\u597d\r\n") {
    if (c == 0) {
      break;
    }
    // Low byte first: U+4F60 is written as 60 4F.
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  testing::WriteFileBytes(folder.Root() / "wide.ini", utf16);
  EXPECT_EQ(IniFile::Load(folder.Root() / "wide.ini")->Find("S", "Name"),
            "\xE4\xBD\xA0\xE5\xA5\xBD");
}

}  // namespace
}  // namespace orvex

namespace orvex {
namespace {

// The Config.ini example a newcomer copies from the docs must give the values
// it shows, comments and all.
TEST(IniFile, TheDocumentedConfigExampleReadsAsWritten) {
  std::ifstream doc(std::string(ORVEX_SOURCE_DIR) + "/docs/logging-and-project-module.md");
  ASSERT_TRUE(doc.good());
  std::string line, example;
  bool inBlock = false, found = false;
  while (std::getline(doc, line) && !found) {
    if (!inBlock && line == "[Agent]") inBlock = true;
    // The section line itself is added to the example, because inBlock is set just before this
    // test. Lines are compared whole, so a trailing blank in the docs would hide the start or the
    // end of the block.
    if (inBlock && line == "```")
      found = true;
    else if (inBlock)
      example += line + "\n";
  }
  ASSERT_TRUE(found) << "no Config.ini example in the docs";
  const IniFile ini = IniFile::Parse(example);
  EXPECT_EQ(ini.Find("Agent", "ID"), std::optional<std::string>("820150914001"));
  EXPECT_EQ(ini.Find("Decrypt", "Key"), std::optional<std::string>("Tq7WbxZe3NupH5dK"));
  EXPECT_EQ(ini.Find("Decrypt", "IV"), std::optional<std::string>("Rm4yLc8JgVs2Fa6X"));
}

}  // namespace
}  // namespace orvex
