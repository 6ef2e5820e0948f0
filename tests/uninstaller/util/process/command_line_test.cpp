/*
 * Tests splitting, quoting and joining of command lines, and the separate quoting for the Exec
 * value of desktop entries. Tables pair an input with its exact result; the round-trip tests write
 * argument lists out and read them back, so that both directions must agree. The shell form wraps
 * in single quotes, inside which nothing is special, while the Exec form uses double quotes with
 * backslashes and doubles percent signs. For Exec values GLib serves as the independent reader.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>

#include "uninstaller/util/process/command_line.h"
#include "uninstaller/util/process/desktop_exec.h"
#include "uninstaller/util/text/convert.h"

using namespace orvex::util;

namespace {

using Args = std::vector<std::wstring>;

// When ok is false, args is not compared and stays empty in the table.
struct SplitCase {
  const wchar_t* line;
  bool ok;
  Args args;
};

TEST(CommandLine, SplitsWithShellQuotingRulesAndExpandsNothing) {
  // 'it'\''s' is three touching pieces, 'it', \' and 's', that join to it's. Empty quotes still
  // make an argument. A # starts a comment only at the beginning of a word, so x#y stays whole. A
  // line without any word fails just as an unclosed quote does.
  const SplitCase cases[] = {
      {L"prog a b", true, {L"prog", L"a", L"b"}},
      {L"  prog \t a\n b  ", true, {L"prog", L"a", L"b"}},
      {L"prog 'two words' \"dq words\"", true, {L"prog", L"two words", L"dq words"}},
      {L"prog a\\ b", true, {L"prog", L"a b"}},
      {L"prog \"say \\\"hi\\\"\"", true, {L"prog", L"say \"hi\""}},
      {L"prog 'it'\\''s'", true, {L"prog", L"it's"}},
      {L"prog ''", true, {L"prog", L""}},
      {L"prog a'b'\"c\"", true, {L"prog", L"abc"}},
      {L"prog $HOME * ~ `x` |;&", true, {L"prog", L"$HOME", L"*", L"~", L"`x`", L"|;&"}},
      {L"prog x#y #comment", true, {L"prog", L"x#y"}},
      {L"prog 'é ü' 中文", true, {L"prog", L"é ü", L"中文"}},
      {L"", false, {}},
      {L"   ", false, {}},
      {L"# only a comment", false, {}},
      {L"prog 'unterminated", false, {}},
      {L"prog \"unterminated", false, {}},
  };
  for (const auto& c : cases) {
    // The old entry shows that a successful split replaces the list and does not append to it.
    Args args{L"untouched"};
    EXPECT_EQ(SplitCommandLine(c.line, args), c.ok) << WideToUtf8(c.line);
    if (c.ok) {
      EXPECT_EQ(args, c.args) << WideToUtf8(c.line);
    }
  }
}

TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
  // A single quote cannot stand inside single quotes, so it's closes them, adds \' and opens them
  // again. The empty argument needs '' or it would vanish from the line. Letters outside ASCII are
  // quoted too.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"plain", L"plain"},
      {L"/usr/bin/x-y_z.1", L"/usr/bin/x-y_z.1"},
      {L"a=b,c:d@e%f+g", L"a=b,c:d@e%f+g"},
      {L"", L"''"},
      {L"two words", L"'two words'"},
      {L"it's", L"'it'\\''s'"},
      {L"$HOME", L"'$HOME'"},
      {L"#x", L"'#x'"},
      {L"~", L"'~'"},
      {L"back\\slash", L"'back\\slash'"},
      {L"say \"hi\"", L"'say \"hi\"'"},
      {L"é", L"'é'"},
  };
  for (const auto& [arg, quoted] : cases) {
    EXPECT_EQ(QuoteCommandLineArgument(arg), quoted) << WideToUtf8(arg);
  }
  EXPECT_EQ(JoinCommandLine({L"/bin/prog", L"two words", L"", L"x"}),
            L"/bin/prog 'two words' '' x");
}

TEST(CommandLine, JoinedArgumentsSplitBackUnchanged) {
  // The lists hold characters that mean something to the splitter, plus an empty argument and runs
  // of blanks, which would be lost or merged if left unquoted.
  const Args cases[] = {
      {L"prog"},
      {L"prog", L""},
      {L"prog", L"'", L"''", L"\"", L"\\", L"\\\\'"},
      {L"my prog", L"a b  c", L"\ttab", L"new\nline"},
      {L"prog", L"#not a comment", L"$(nothing)", L"`x`", L"*", L"?", L"~user"},
      {L"prog", L"中文 参数", L"ünï cödé"},
  };
  for (const auto& argv : cases) {
    Args back;
    ASSERT_TRUE(SplitCommandLine(JoinCommandLine(argv), back)) << WideToUtf8(JoinCommandLine(argv));
    EXPECT_EQ(back, argv);
  }
}

TEST(DesktopExec, QuotesReservedCharactersAndDoublesPercent) {
  using process_detail::QuoteDesktopExecArgument;
  // A percent sign starts a field code in Exec but does not call for quotes: 100% only becomes
  // 100%%, while 50% off is doubled and, for its space, quoted as well.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"plain", L"plain"},
      {L"/opt/app/run", L"/opt/app/run"},
      {L"", L"\"\""},
      {L"two words", L"\"two words\""},
      {L"100%", L"100%%"},
      {L"50% off", L"\"50%% off\""},
      {L"a\"b", L"\"a\\\"b\""},
      {L"back\\slash", L"\"back\\\\slash\""},
      {L"$HOME", L"\"\\$HOME\""},
      {L"`x`", L"\"\\`x\\`\""},
      {L"it's", L"\"it's\""},
      {L"a;b|c&d<e>f", L"\"a;b|c&d<e>f\""},
      {L"~", L"\"~\""},
  };
  for (const auto& [arg, quoted] : cases) {
    EXPECT_EQ(QuoteDesktopExecArgument(arg), quoted) << WideToUtf8(arg);
  }
  // This is the second layer, applied to the text as a value: a backslash, newline, tab or
  // carriage return becomes a two-character escape.
  EXPECT_EQ(process_detail::EscapeDesktopValue(L"a\\b\nc\td\re"), L"a\\\\b\\nc\\td\\re");
}

// GLib's key-file reader and shell parser read the Exec value the way desktop
// sessions do; every argument must come back as it was written.
TEST(DesktopExec, ValueReadsBackThroughGLib) {
  struct KeyFileUnref {
    void operator()(GKeyFile* k) const { g_key_file_unref(k); }
  };
  // The shell parser knows no field codes and would hand %% back as two signs, so these lists hold
  // no percent sign.
  const Args cases[] = {
      {L"/opt/my app/run", L"--flag", L"two words"},
      {L"run", L"back\\slash", L"q\"uote", L"$HOME", L"`cmd`", L"it's", L""},
      {L"run", L"中文 参数", L"tab\there"},
  };
  for (const auto& argv : cases) {
    // Two layers are undone in turn. The argument back\slash is quoted as "back\\slash" and stands
    // in the file as "back\\\\slash"; the key-file reader halves the backslashes, then the shell
    // parser halves them again.
    const std::string file =
        "[Desktop Entry]\nExec=" + WideToUtf8(process_detail::DesktopExecValue(argv)) + "\n";
    std::unique_ptr<GKeyFile, KeyFileUnref> keys(g_key_file_new());
    ASSERT_TRUE(
        g_key_file_load_from_data(keys.get(), file.c_str(), file.size(), G_KEY_FILE_NONE, nullptr));
    gchar* exec = g_key_file_get_string(keys.get(), "Desktop Entry", "Exec", nullptr);
    ASSERT_NE(exec, nullptr);
    gint argc = 0;
    gchar** parsed = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &parsed, nullptr)) << exec;
    Args back;
    for (gint i = 0; i < argc; ++i) back.push_back(Utf8ToWide(parsed[i]));
    g_strfreev(parsed);
    g_free(exec);
    EXPECT_EQ(back, argv);
  }
}

}  // namespace
