/*
 * Checks INI lookups and edits against exact file contents. Tests put raw bytes in a sandbox file,
 * call the INI functions on its wide path and read the bytes back, so a wrong lookup and a wrong
 * stored form show up separately. The last tests make their calls in forked children, either to
 * let writers race or to give up root's file rights without changing the test process itself.
 */
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <functional>
#include <iterator>

#include "tests/uninstaller/util/registry/children_at_once.h"
#include "tests/uninstaller/util/sandbox.h"
#include "uninstaller/util/registry/ini_file.h"

using namespace orvex::util;

namespace {

using IniFiles = RegistrySandbox;

const char kSample[] =
    "; heading comment\n"
    "orphan=before any section\n"
    "[Agent]\n"
    "  ID = 12345  \n"
    "Name=\"  quoted  \"\n"
    "Single='x'\n"
    "Half=\"open\n"
    "Empty=\n"
    "Bare\n"
    "Note=a;b ; not a comment\n"
    "; a comment line\n"
    "id=second is never seen\n"
    "[ Spaced Section ]\n"
    "Key = value with = sign\n"
    "[agent]\n"
    "Late=never seen either\n"
    "[\xE4\xB8\xAD\xE6\x96\x87]\n"
    "\xE9\x94\xAE=\xE5\x80\xBC\n";

TEST_F(IniFiles, ReadsByThePrivateProfileRules) {
  orvex::testing::WriteFileBytes(Path("sample.ini"), kSample);
  const std::wstring file = WPath("sample.ini");
  // The default is a text that no line holds, so an empty value (Empty) can be told from an absent
  // one (Missing). "ID" also occurs twice in different case, and the first, 12345, must win.
  const struct {
    std::wstring section, key, expected;
  } cases[] = {
      {L"Agent", L"ID", L"12345"},
      {L"AGENT", L"id", L"12345"},
      {L"agent", L"Name", L"  quoted  "},
      {L"Agent", L"Single", L"x"},
      {L"Agent", L"Half", L"\"open"},
      {L"Agent", L"Empty", L""},
      {L"Agent", L"Bare", L"<default>"},  // a key without "=" has no value
      {L"Agent", L"Note", L"a;b ; not a comment"},
      {L"Agent", L"Late", L"<default>"},  // a second [agent] is never seen
      {L"Agent", L"orphan", L"<default>"},
      {L"Agent", L"Missing", L"<default>"},
      {L"Spaced Section", L"key", L"value with = sign"},
      {L"\u4e2d\u6587", L"\u952e", L"\u503c"},
      {L"Nowhere", L"ID", L"<default>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadIniString(c.section, c.key, L"<default>", file), c.expected)
        << c.section << L"/" << c.key;
  }
  EXPECT_EQ(ReadIniString(L"Agent", L"ID", L"<default>", WPath("missing.ini")), L"<default>");

  std::vector<std::wstring> sections = {L"existing"};
  // The call appends to the vector and returns its new size: one entry already there plus three
  // found gives 4. The second [agent] is not listed again, and a missing file adds nothing, so the
  // next call returns 4 too.
  EXPECT_EQ(GetIniSections(sections, file), 4u);
  EXPECT_EQ(sections,
            (std::vector<std::wstring>{L"existing", L"Agent", L"Spaced Section", L"\u4e2d\u6587"}));
  EXPECT_EQ(GetIniSections(sections, WPath("missing.ini")), 4u);

  EXPECT_TRUE(HasIniSection(L"aGeNt", file));
  EXPECT_TRUE(HasIniSection(L"spaced section", file));
  EXPECT_FALSE(HasIniSection(L"Spaced", file));
  EXPECT_FALSE(HasIniSection(L"Agent", WPath("missing.ini")));
  // Presence is looser than having a value: Bare has no "=" and reads as the default above, yet it
  // counts as a key here.
  EXPECT_TRUE(HasIniKey(L"agent", L"BARE", file));
  EXPECT_TRUE(HasIniKey(L"Agent", L"empty", file));
  EXPECT_FALSE(HasIniKey(L"Agent", L"Late", file));
  EXPECT_FALSE(HasIniKey(L"Nowhere", L"ID", file));
}

TEST_F(IniFiles, IntegersReadAndWritten) {
  orvex::testing::WriteFileBytes(
      Path("n.ini"), "[N]\nneg=-5\npadded=  42abc\nempty=\nword=abc\nhuge=99999999999\nplus=+7\n");
  const std::wstring file = WPath("n.ini");
  // Reading stops at the first character that is no digit, so "42abc" gives 42, and text with no
  // digits gives 0. Only an empty or missing value falls back to 77, and a number too large for
  // int is held at INT_MAX.
  const struct {
    std::wstring key;
    int expected;
  } cases[] = {{L"neg", -5},       {L"padded", 42}, {L"empty", 77},  {L"word", 0},
               {L"huge", INT_MAX}, {L"plus", 7},    {L"missing", 77}};
  for (const auto& c : cases) EXPECT_EQ(ReadIniInt(L"N", c.key, 77, file), c.expected) << c.key;
  WriteIniInt(L"N", L"written", -123, file);
  // INT_MIN is the edge case, since its magnitude does not fit in a positive int; it must survive
  // being written as text and parsed back.
  WriteIniInt(L"N", L"min", INT_MIN, file);
  EXPECT_EQ(ReadIniInt(L"n", L"WRITTEN", 0, file), -123);
  EXPECT_EQ(ReadIniInt(L"n", L"min", 0, file), INT_MIN);
  EXPECT_EQ(ReadIniString(L"N", L"written", L"", file), L"-123");
}

TEST_F(IniFiles, WritesInPlaceKeepingEverythingElse) {
  // CRLF endings, comments, a blank line, an indented key and a last line without an ending, so
  // that any byte an edit disturbs shows in the comparison.
  const std::string original =
      "; keep me\r\n"
      "[First]\r\n"
      "  Alpha = 1\r\n"
      "; inside comment\r\n"
      "Beta=2\r\n"
      "\r\n"
      "; about Second\r\n"
      "[Second]\r\n"
      "Gamma=3";
  orvex::testing::WriteFileBytes(Path("edit.ini"), original);
  const std::wstring file = WPath("edit.ini");
  ASSERT_TRUE(
      WriteIniString(L"first", L"ALPHA", L"one", file));        // replace, keep the key's spelling
  // Delta must land right after Beta, ahead of the blank line and the "about Second" comment, so
  // that the comment stays next to the heading it describes.
  ASSERT_TRUE(WriteIniString(L"First", L"Delta", L"4", file));  // after the section's last entry
  // "Gamma=3" first has to be given a CRLF, or the new key would be glued to it as "Gamma=3Eps=5".
  ASSERT_TRUE(WriteIniString(L"Second", L"Eps", L"5", file));   // after a last line without ending
  ASSERT_TRUE(WriteIniString(L"Third", L"Zeta", L"6", file));   // a new section at the end
  EXPECT_EQ(orvex::testing::ReadFileBytes(Path("edit.ini")),
            "; keep me\r\n"
            "[First]\r\n"
            "Alpha=one\r\n"
            "; inside comment\r\n"
            "Beta=2\r\n"
            "Delta=4\r\n"
            "\r\n"
            "; about Second\r\n"
            "[Second]\r\n"
            "Gamma=3\r\n"
            "Eps=5\r\n"
            "[Third]\r\n"
            "Zeta=6\r\n");

  // Removing Second takes its heading and entries but not the comment above it, because by
  // position that line belongs to First.
  ASSERT_TRUE(DeleteIniKey(L"FIRST", L"beta", file));
  ASSERT_TRUE(DeleteIniSection(L"second", file));
  EXPECT_EQ(orvex::testing::ReadFileBytes(Path("edit.ini")),
            "; keep me\r\n"
            "[First]\r\n"
            "Alpha=one\r\n"
            "; inside comment\r\n"
            "Delta=4\r\n"
            "\r\n"
            "; about Second\r\n"
            "[Third]\r\n"
            "Zeta=6\r\n");
  // Deleting what is not there succeeds and leaves the bytes alone.
  const std::string before = orvex::testing::ReadFileBytes(Path("edit.ini"));
  EXPECT_TRUE(DeleteIniKey(L"First", L"Nothing", file));
  EXPECT_TRUE(DeleteIniSection(L"Nothing", file));
  // With no file there is nothing to delete, so the call succeeds, and it must not create an empty
  // file on the way.
  EXPECT_TRUE(DeleteIniKey(L"Nothing", L"x", WPath("missing.ini")));
  EXPECT_FALSE(std::filesystem::exists(Path("missing.ini")));
  EXPECT_EQ(orvex::testing::ReadFileBytes(Path("edit.ini")), before);
}

TEST_F(IniFiles, DeletesRemoveEveryOccurrenceALookupCouldFind) {
  // Lookups stop at the first match, so deleting only "k=1" would bring "K=2" into view, and
  // deleting only the first [A] would bring up the later [a]. The same key in [B] must stay.
  orvex::testing::WriteFileBytes(Path("dup.ini"), "[A]\nk=1\nK=2\nother=3\n[B]\nk=4\n[a]\nk=5\n");
  const std::wstring file = WPath("dup.ini");
  ASSERT_TRUE(DeleteIniKey(L"a", L"k", file));
  EXPECT_FALSE(HasIniKey(L"A", L"k", file));
  EXPECT_EQ(ReadIniString(L"B", L"k", L"", file), L"4");
  ASSERT_TRUE(DeleteIniSection(L"A", file));
  EXPECT_FALSE(HasIniSection(L"a", file));
  EXPECT_EQ(orvex::testing::ReadFileBytes(Path("dup.ini")), "[B]\nk=4\n");
}

// Names in the file are read trimmed, so names asked for with blanks around
// them must find the same lines: otherwise a write appends a second key that
// no lookup ever reads, and the value written is lost.
TEST_F(IniFiles, NamesAskedWithBlanksFindTheTrimmedNames) {
  orvex::testing::WriteFileBytes(Path("blanks.ini"), "[Main]\nkey=1\n");
  const std::wstring file = WPath("blanks.ini");
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
  };
  const Case cases[] = {
      {L"Main", L"key\t"}, {L"Main", L" key"}, {L" Main ", L"key"}, {L"\tmain", L" KEY "}};
  // Values start at 2 because the file already holds 1, so each write changes the text and a lost
  // write cannot pass unnoticed.
  int n = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.section << "] [" << c.key << "]");
    const std::wstring value = std::to_wstring(n++);
    ASSERT_TRUE(WriteIniString(c.section, c.key, value, file));
    EXPECT_EQ(ReadIniString(c.section, c.key, L"missing", file), value);
    EXPECT_EQ(ReadIniString(L"Main", L"key", L"missing", file), value);
    // n was raised when the value was made, so n - 1 is the value just written: the first case
    // writes 2 while n is 3. Comparing the whole file also proves that no second key line was
    // appended.
    EXPECT_EQ(orvex::testing::ReadFileBytes(Path("blanks.ini")),
              "[Main]\nkey=" + std::to_string(n - 1) + "\n");
  }
  ASSERT_TRUE(DeleteIniKey(L" Main", L"key ", file));
  EXPECT_FALSE(HasIniKey(L"Main", L"key", file));
  ASSERT_TRUE(DeleteIniSection(L"Main\t", file));
  EXPECT_EQ(orvex::testing::ReadFileBytes(Path("blanks.ini")), "");
}

// A file whose last line ends in a lone CR: writing after it must not turn
// that CR and the new line's LF into one CRLF, which would rename the
// section the CR belongs to.
TEST_F(IniFiles, ALastLineEndingInALoneCarriageReturnKeepsItsMeaning) {
  struct Case {
    const char* before;
    const wchar_t* section;
    const char* after;
  };
  // In the first two cases a full CRLF is added after the lone CR, giving "\r\r\n", so the old CR
  // stays part of its line. The new lines end in LF there, but in CRLF in the third case, where
  // the file already uses it.
  const Case cases[] = {
      {"[\r", L"", "[\r\r\n[]\nk=v\n"},
      {"[A]\nx=1\r", L"A", "[A]\nx=1\r\r\nk=v\n"},
      {"[A]\r\nx=1", L"A", "[A]\r\nx=1\r\nk=v\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    orvex::testing::WriteFileBytes(Path("cr.ini"), c.before);
    const std::wstring file = WPath("cr.ini");
    ASSERT_TRUE(WriteIniString(c.section, L"k", L"v", file));
    EXPECT_EQ(ReadIniString(c.section, L"k", L"missing", file), L"v");
    EXPECT_EQ(orvex::testing::ReadFileBytes(Path("cr.ini")), c.after);
  }
}

TEST_F(IniFiles, NewFilesBomAndLongValues) {
  // A file made from nothing starts directly with the heading, without a byte order mark, and uses
  // LF endings.
  const std::wstring file = WPath("new.ini");
  ASSERT_TRUE(WriteIniString(L"S", L"K", L"\u4e2d", file));
  EXPECT_EQ(orvex::testing::ReadFileBytes(Path("new.ini")), "[S]\nK=\xE4\xB8\xAD\n");
  const std::wstring long_text(20000, L'q');
  ASSERT_TRUE(WriteIniString(L"S", L"Long", long_text, file));
  EXPECT_EQ(ReadIniString(L"S", L"Long", L"", file), long_text);  // no 258-character cap

  // The mark must not be taken as text before "[S]", or the first section would never be found. A
  // write has to put the same three bytes back in front.
  orvex::testing::WriteFileBytes(Path("bom.ini"), "\xEF\xBB\xBF[S]\nK=v\n");
  EXPECT_TRUE(HasIniSection(L"S", WPath("bom.ini")));
  ASSERT_TRUE(WriteIniString(L"S", L"K", L"w", WPath("bom.ini")));
  EXPECT_EQ(orvex::testing::ReadFileBytes(Path("bom.ini")), "\xEF\xBB\xBF[S]\nK=w\n");

  // A missing file is created by a write, but missing folders are not.
  EXPECT_FALSE(WriteIniString(L"S", L"K", L"v", WPath("no/such/folder.ini")));
  EXPECT_FALSE(std::filesystem::exists(Path("no")));
}

TEST_F(IniFiles, RefusesTextsThatWouldChangeTheFilesStructure) {
  orvex::testing::WriteFileBytes(Path("safe.ini"), "[S]\nK=v\n");
  const std::wstring file = WPath("safe.ini");
  // Each text would be read back as something else: a line break in the value starts a new line,
  // "]" ends the heading early, "=" moves the split between key and value, and a leading "[" or
  // ";" turns the key into a heading or a comment. A key of blanks is trimmed to nothing, so it
  // counts as empty.
  const struct {
    std::wstring section, key, text;
  } refused[] = {
      {L"S", L"K", L"v\nInjected=1"},
      {L"S", L"K", L"v\r"},
      {L"S]x", L"K", L"v"},
      {L"S\n[T", L"K", L"v"},
      {L"S", L"K=x", L"v"},
      {L"S", L"[T]", L"v"},
      {L"S", L";K", L"v"},
      {L"S", L"", L"v"},
      {L"S", L"  ", L"v"},
  };
  for (const auto& r : refused)
    EXPECT_FALSE(WriteIniString(r.section, r.key, r.text, file)) << r.key;
  // The refusals must leave the file as it was, not write part of the text.
  EXPECT_EQ(orvex::testing::ReadFileBytes(Path("safe.ini")), "[S]\nK=v\n");
}

TEST_F(IniFiles, ReplacesAtomicallyKeepingModeAndLinks) {
  orvex::testing::WriteFileBytes(Path("real.ini"), "[S]\nK=v\n");
  ASSERT_EQ(::chmod(Path("real.ini").c_str(), 0640), 0);
  // The write below goes through this link, so the replacement must happen at the link's target;
  // replacing the given path itself would turn the link into a regular file and leave real.ini
  // with the old value.
  std::filesystem::create_symlink(Path("real.ini"), Path("link.ini"));
  struct stat before {};
  ASSERT_EQ(::stat(Path("real.ini").c_str(), &before), 0);
  ASSERT_TRUE(WriteIniString(L"S", L"K", L"w", WPath("link.ini")));
  struct stat after {};
  ASSERT_EQ(::stat(Path("real.ini").c_str(), &after), 0);
  // The old file still exists while its successor is being written, so the two cannot share an
  // inode number, and an equal number would mean the file was overwritten in place.
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file took the old one's place
  // A new file gets its mode from the umask, so 0640 survives only if it is carried over.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.ini")));
  EXPECT_EQ(orvex::testing::ReadFileBytes(Path("real.ini")), "[S]\nK=w\n");
  // No temporary file stays behind.
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(sandbox_.Root())) {
    (void)entry;
    ++entries;
  }
  // Just real.ini and link.ini.
  EXPECT_EQ(entries, 2u);
}

// A write replaces the whole file, so two writers that read the same old contents would each drop
// the other's key. The 3 processes make 40 rounds of two writes, 240 in all, on a file that does
// not exist at the start.
TEST_F(IniFiles, ConcurrentWritersLoseNothing) {
  constexpr int kProcesses = 3;
  constexpr int kKeys = 40;
  const std::wstring file = WPath("shared.ini");
  ASSERT_TRUE(InChildrenAtOnce(kProcesses, [&](int index) {
    for (int k = 0; k < kKeys; ++k) {
      if (!WriteIniString(L"P" + std::to_wstring(index), L"K" + std::to_wstring(k),
                          std::to_wstring(k), file)) {
        return false;
      }
      // Every process also writes to the one Common section, so the race covers edits to
      // neighbouring lines and not just to separate sections.
      WriteIniInt(L"Common", L"Last" + std::to_wstring(index), k, file);
    }
    return true;
  }));
  for (int p = 0; p < kProcesses; ++p) {
    for (int k = 0; k < kKeys; ++k) {
      // The written values run from 0 to 39, so the default -1 can only mean a lost key.
      EXPECT_EQ(ReadIniInt(L"P" + std::to_wstring(p), L"K" + std::to_wstring(k), -1, file), k);
    }
    // Each process overwrites its own Last key in every round, so the final round's 39 must be
    // what remains.
    EXPECT_EQ(ReadIniInt(L"Common", L"Last" + std::to_wstring(p), -1, file), kKeys - 1);
  }
}

// Drops the capabilities that let root read and search whatever it likes, so
// that file modes hold for this (forked) process as they do for a user.
bool WithoutFileAccessOverride() {
  // Version 3 of this call spreads the capabilities over two 32-bit words, hence the array of two;
  // pid 0 means the calling process.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    // The number picks the word and the bit: CAP_DAC_READ_SEARCH is 2, so bit 2 of data[0] is
    // cleared. Giving up an effective capability needs no privilege, so this also succeeds for an
    // ordinary user.
    data[cap / 32].effective &= ~(1u << (cap % 32));
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

TEST_F(IniFiles, AFileThatIsThereButCannotBeReadIsNeitherReplacedNorCalledMissing) {
  const std::string original = "[Keep]\nKey=value\n";
  // Four ways for a path to exist and yet give no contents. Taking any of them for a missing file
  // would let a write put a fresh file there and lose what was in place. The pipe matters for
  // another reason too: an ordinary open for reading waits for a writer and would hang.
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"no right to read it",
       [&](const std::string& p) {
         // Mode 0200 leaves the owner the right to write but not to read, so a write that skipped
         // the failed read would wipe out [Keep].
         orvex::testing::WriteFileBytes(p, original);
         ::chmod(p.c_str(), 0200);
       }},
      {"a folder in its place", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"a pipe in its place", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }},
      {"a link loop", [](const std::string& p) { std::filesystem::create_symlink(p, p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The distance from the start of the array is the case number, giving case-0.ini to
    // case-3.ini, the names checked after the loop.
    const std::string path = Path(std::string("case-") + std::to_string(&c - cases) + ".ini");
    c.make(path);
    // WPath takes a name relative to the sandbox, so the root and the slash after it are cut off:
    // for a root of 6 characters the name starts at position 7.
    const std::wstring file = WPath(path.substr(sandbox_.Root().string().size() + 1));
    // In a child: it gives up root's right to read every file.
    EXPECT_TRUE(InChildrenAtOnce(1, [&](int) {
      // A failed expectation inside a fork would not reach the parent's results, so everything is
      // joined into one answer that travels back as the exit status. Deletes must fail here,
      // although they succeed when the file is absent.
      return WithoutFileAccessOverride() && !WriteIniString(L"Keep", L"Other", L"1", file) &&
             !DeleteIniKey(L"Keep", L"Key", file) && !DeleteIniSection(L"Keep", file) &&
             ReadIniString(L"Keep", L"Key", L"default", file) == L"default";
    }));
  }
  ::chmod(Path("case-0.ini").c_str(), 0644);
  // Each path must still be the kind of thing it was, since a replacement would have left a
  // regular file with new contents.
  EXPECT_EQ(orvex::testing::ReadFileBytes(Path("case-0.ini")), original);
  EXPECT_TRUE(std::filesystem::is_directory(Path("case-1.ini")));
  EXPECT_TRUE(std::filesystem::is_fifo(Path("case-2.ini")));
  // is_symlink examines the link itself; a check that followed this loop would end in an error.
  EXPECT_TRUE(std::filesystem::is_symlink(Path("case-3.ini")));
  // A file that does not exist is still missing: writing creates it.
  EXPECT_TRUE(DeleteIniKey(L"Keep", L"Key", WPath("absent.ini")));
  EXPECT_TRUE(WriteIniString(L"Keep", L"Key", L"v", WPath("absent.ini")));
}

}  // namespace
