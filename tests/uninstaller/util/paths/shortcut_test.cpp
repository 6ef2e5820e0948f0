/*
 * Covers shortcuts written as desktop entry files, in two layers. The DesktopEntry tests check the
 * text steps by themselves: file name, argument splitting, quoting and the final file text. The
 * CreateShortcut tests write entries into a sandbox and read them back with GLib, first undoing
 * the key file escapes in ReadKey and then the quoting in ParseExec, so that a mistake in either
 * escaping level shows up as a wrong argument list.
 */
#include "uninstaller/util/paths/shortcut.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "tests/uninstaller/util/sandbox.h"
#include "uninstaller/util/paths/desktop_entry.h"

using namespace orvex::util;

namespace {

TEST(DesktopEntry, ShortcutNamesBecomeDesktopFileNames) {
  // The .lnk ending is replaced in either letter case, but another ending belongs to the name:
  // my.app becomes my.app.desktop, not my.desktop.
  const struct {
    std::wstring input, expected;
  } cases[] = {
      {L"/d/Orvex.lnk", L"/d/Orvex.desktop"},     {L"/d/Orvex.LNK", L"/d/Orvex.desktop"},
      {L"/d/Orvex.desktop", L"/d/Orvex.desktop"}, {L"/d/Orvex", L"/d/Orvex.desktop"},
      {L"/d/my.app", L"/d/my.app.desktop"},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopEntryPath(c.input), c.expected);
}

TEST(DesktopEntry, ExecArgumentsAreQuotedOnlyWhenTheyHoldReservedCharacters) {
  // Inside the quotes a double quote, backtick, dollar sign or backslash also gets a backslash;
  // the other reserved characters need just the quotes. An empty argument is written as a pair of
  // quotes, since it would otherwise disappear from the command line.
  const struct {
    std::string input, expected;
  } cases[] = {
      {"--silent", "--silent"},
      {"/opt/a-b_c.d", "/opt/a-b_c.d"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"$HOME", "\"\\$HOME\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"`cmd`", "\"\\`cmd\\`\""},
      {"a;b", "\"a;b\""},
      {"it's", "\"it's\""},
      {"~user", "\"~user\""},
      {"a|b&c", "\"a|b&c\""},
      {"x>y<z", "\"x>y<z\""},
      {"wild*?", "\"wild*?\""},
      {"#tag(1)", "\"#tag(1)\""},
  };
  for (const auto& c : cases) EXPECT_EQ(QuoteExecArgument(c.input), c.expected) << c.input;
}

TEST(DesktopEntry, ExecQuotesTheProgramAndDoublesPercentSigns) {
  DesktopEntry entry;
  entry.program = "/opt/My App/Orvex";
  entry.arguments = {"--rate", "100%", "a\\b"};
  // A percent sign starts a field code in Exec, so a literal one is doubled, with no quotes needed
  // for it.
  EXPECT_EQ(BuildExecValue(entry), "\"/opt/My App/Orvex\" --rate 100%% \"a\\\\b\"");
  // The leading space has to come out as \s, because key file readers drop blanks after the equals
  // sign.
  entry.name = " Orvex\nX=1";
  entry.working_folder = "/opt/My App";
  entry.icon = "/opt/My App/Orvex.png";
  // The value escaping comes after the quoting: a literal backslash inside a
  // quoted argument is four backslashes in the file; a newline cannot start a
  // new key.
  EXPECT_EQ(BuildDesktopEntryText(entry),
            "[Desktop Entry]\nType=Application\nVersion=1.0\n"
            "Name=\\sOrvex\\nX=1\n"
            "Exec=\"/opt/My App/Orvex\" --rate 100%% \"a\\\\\\\\b\"\n"
            "Path=/opt/My App\n"
            "Icon=/opt/My App/Orvex.png\n"
            "Terminal=false\n");
}

TEST(DesktopEntry, ArgumentTextsAreSplitWithShellRules) {
  // Blank text means no arguments at all, not one empty argument, which would add a stray pair of
  // quotes to Exec.
  EXPECT_EQ(SplitShortcutArguments(""), std::vector<std::string>{});
  EXPECT_EQ(SplitShortcutArguments("  "), std::vector<std::string>{});
  EXPECT_EQ(SplitShortcutArguments("--a 'b c' \"d e\" f\\ g"),
            (std::vector<std::string>{"--a", "b c", "d e", "f g"}));
  // Text with an unclosed quote cannot be split, so it is kept whole as one argument, quote
  // included.
  EXPECT_EQ(SplitShortcutArguments("open 'quote"), std::vector<std::string>{"open 'quote"});
}

TEST(DesktopEntry, WorkingFolderIsTheTargetsFolderOrTheWholeTarget) {
  // Both separators are recognised, and the one before the file name is dropped from the folder.
  EXPECT_EQ(ShortcutWorkingFolder(L"/opt/orvex/Orvex"), L"/opt/orvex");
  EXPECT_EQ(ShortcutWorkingFolder(L"C:\\Orvex\\Orvex.exe"), L"C:\\Orvex");
  EXPECT_EQ(ShortcutWorkingFolder(L"Orvex"), L"Orvex");
}

struct KeyFileDeleter {
  void operator()(GKeyFile* k) const { g_key_file_free(k); }
};

// Reads a key the way a desktop reads it: string escapes undone.
std::string ReadKey(const std::string& file, const char* key) {
  std::unique_ptr<GKeyFile, KeyFileDeleter> keys(g_key_file_new());
  // The question mark stands for an unreadable file or a missing key, so a key with an empty value
  // still reads differently.
  if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, nullptr)) return "?";
  gchar* value = g_key_file_get_string(keys.get(), "Desktop Entry", key, nullptr);
  std::string out = value ? value : "?";
  g_free(value);
  return out;
}

// Splits an Exec value as a shell would, undoing the quoting but not doubled percent signs. Text
// that does not parse gives an empty list, which no caller here expects, so the comparison fails.
std::vector<std::string> ParseExec(const std::string& exec) {
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(exec.c_str(), nullptr, &argv, nullptr)) return {};
  std::vector<std::string> out;
  for (gchar** p = argv; *p; ++p) out.emplace_back(*p);
  g_strfreev(argv);
  return out;
}

TEST(CreateShortcut, WritesADesktopEntryThatRunsTheTargetWithItsArguments) {
  Sandbox sandbox;
  const std::string target = sandbox.File("My App/Orvex", "#!/bin/sh\n", 0755);
  // The menu folder has to exist beforehand: CreateShortcut does not make it, as the failure test
  // below shows.
  sandbox.Folder("menu");
  // The argument text holds back\\slash, which shell splitting reduces to back\slash. Quoting
  // doubles that backslash and the file escaping doubles it again, to four. ReadKey brings it back
  // to two and ParseExec to one, as expected below.
  ASSERT_TRUE(CreateShortcut(Utf8ToWide(target), WidePath(sandbox, "menu/Orvex.lnk"),
                             L"--mode 'two words' back\\\\slash"));
  const std::string entry = sandbox.Path("menu/Orvex.desktop");
  EXPECT_FALSE(Exists(sandbox.Path("menu/Orvex.lnk")));
  ASSERT_TRUE(Exists(entry));
  struct stat st {};
  stat(entry.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(ReadKey(entry, "Type"), "Application");
  EXPECT_EQ(ReadKey(entry, "Name"), "Orvex");
  EXPECT_EQ(ParseExec(ReadKey(entry, "Exec")),
            (std::vector<std::string>{target, "--mode", "two words", "back\\slash"}));
  EXPECT_EQ(ReadKey(entry, "Path"), sandbox.Path("My App"));
  EXPECT_EQ(ReadKey(entry, "Icon"), target);  // no icon file beside the program

  // A PNG beside the program is its icon; a second call replaces the entry.
  const std::string png = sandbox.File("My App/Orvex.png", "png");
  ASSERT_TRUE(CreateShortcut(Utf8ToWide(target), WidePath(sandbox, "menu/Orvex.lnk"), L""));
  EXPECT_EQ(ReadKey(entry, "Icon"), png);
  EXPECT_EQ(ParseExec(ReadKey(entry, "Exec")), std::vector<std::string>{target});
}

TEST(CreateShortcut, TargetWithoutSeparatorIsItsOwnWorkingFolder) {
  Sandbox sandbox;
  // The test creates no such target; here the call needs just a place to write the entry.
  ASSERT_TRUE(CreateShortcut(L"Orvex", WidePath(sandbox, "Orvex.lnk"), L""));
  EXPECT_EQ(ReadKey(sandbox.Path("Orvex.desktop"), "Path"), "Orvex");
}

TEST(CreateShortcut, FailsWhenTheEntryCannotBeWritten) {
  Sandbox sandbox;
  // This plain file serves as a folder that cannot be one, and it is the single item the final
  // count allows. The other two calls fail on a missing parent folder and on an empty shortcut
  // path.
  const std::string file = sandbox.File("plain-file");
  EXPECT_FALSE(CreateShortcut(L"/opt/Orvex", Utf8ToWide(file) + L"/Orvex.lnk", L""));
  EXPECT_FALSE(CreateShortcut(L"/opt/Orvex", WidePath(sandbox, "missing/Orvex.lnk"), L""));
  EXPECT_FALSE(CreateShortcut(L"/opt/Orvex", L"", L""));
  // Nothing half-written stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sandbox.Root()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
