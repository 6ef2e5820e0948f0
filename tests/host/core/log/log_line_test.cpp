// The line format, the debug switch, long lines and the debug texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>

#include "host/core/log/log.h"
#include "tests/host/core/log/log_test_support.h"

namespace orvex {
namespace {

using testing::CapturedDebug;
using testing::FixedClock;
using testing::ScopedEnv;

// Pins down the text of a log line and what the debug channel receives. The expected line is
// rebuilt from one fixed stamp, the real process and thread ids and an empty module name, so it
// matches only while a FixedClock stands at 2024-03-05 07:08:09.045 UTC. The debug tests set
// isDebug through ScopedEnv, call the debug functions and look at the pieces a CapturedDebug
// collected.
std::string ExpectedLine(const std::string& text) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%30s %6d %6d %20s ", "2024-03-05 07:08:09:045",
                static_cast<int>(getpid()), static_cast<int>(gettid()), "");
  return buffer + text;
}

TEST(LogLine, HasTimeProcessThreadModuleAndText) {
  FixedClock clock(2024, 3, 5, 7, 8, 9, 45);
  const std::string line = FormatLogLine("hello world");
  EXPECT_EQ(line, ExpectedLine("hello world"));
  // Seven spaces, then the 23-character stamp; the program's module name is 20 spaces.
  EXPECT_TRUE(line.starts_with("       2024-03-05 07:08:09:045 ")) << line;
  EXPECT_NE(line.find(std::string(20, ' ') + " hello world"), std::string::npos);
}

TEST(LogLine, DebugOutputSendsTheSameLine) {
  FixedClock clock(2024, 3, 5, 7, 8, 9, 45);
  ScopedEnv debug("isDebug", "1");
  CapturedDebug captured;
  OutputDebugLine("traced");
  EXPECT_EQ(captured.pieces(), std::vector<std::string>{ExpectedLine("traced")});
}

TEST(LogLine, SwitchIsReadFromTheEnvironmentAtEveryCall) {
  struct Case {
    std::optional<std::string> value;
    bool on;
  };
  // The whole text is compared, with case ignored for "false": "fAlSe" is off, but "00" and " 0"
  // count as on.
  const Case cases[] = {{std::nullopt, false}, {"", false},      {"0", false}, {"false", false},
                        {"FALSE", false},      {"fAlSe", false}, {"1", true},  {"true", true},
                        {"yes", true},         {"TRUE", true},   {"00", true}, {" 0", true}};
  CapturedDebug captured;
  for (const Case& c : cases) {
    ScopedEnv debug("isDebug", c.value);
    captured.clear();
    EXPECT_EQ(IsDebugOutputOn(), c.on) << c.value.value_or("(unset)");
    OutputDebugLine("a");
    OutputDebugError("b");
    OutputDebugErrorEx("c", std::runtime_error("d"));
    OutputDebugFmt("%s", "e");
    OutputDebugErrorFmt("%d", 5);
    // Five calls with short texts give one piece each when on and none when off; clear() above
    // keeps earlier cases out of the count.
    EXPECT_EQ(captured.pieces().size(), c.on ? 5u : 0u) << c.value.value_or("(unset)");
  }
}

TEST(LogLine, LongLinesArriveInPiecesOf220Characters) {
  ScopedEnv debug("isDebug", "1");
  // With ids of up to six digits the prefix is 30 + 6 + 6 + 20 characters and four spaces, 66 in
  // all. It is measured because a longer id widens its field.
  const size_t prefix = FormatLogLine("").size();
  struct Case {
    size_t lineLength;
    std::vector<size_t> pieces;
  };
  const Case cases[] = {{220, {220}}, {221, {220, 1}}, {440, {220, 220}}, {500, {220, 220, 60}}};
  for (const Case& c : cases) {
    CapturedDebug captured;
    // For a line of 500 and a prefix of 66 the text is 434 characters, and the line is cut into
    // 220, 220 and 60. lineLength must not be below the prefix, or the unsigned subtraction wraps.
    std::string text(c.lineLength - prefix, 'x');
    OutputDebugLine(text);
    std::vector<size_t> sizes;
    std::string joined;
    for (const auto& piece : captured.pieces()) {
      sizes.push_back(piece.size());
      joined += piece;
    }
    EXPECT_EQ(sizes, c.pieces) << c.lineLength;
    EXPECT_TRUE(joined.ends_with(" " + text));
  }
}

TEST(LogLine, PiecesCountCharactersAndNeverSplitOne) {
  ScopedEnv debug("isDebug", "1");
  CapturedDebug captured;
  std::string text;
  for (int i = 0; i < 300; ++i) {
    text += "\xC3\xA9";  // "é", two bytes
  }
  OutputDebugLine(text);
  const auto pieces = captured.pieces();
  ASSERT_EQ(pieces.size(), 2u);
  const size_t prefix = FormatLogLine("").size();
  // The prefix has one byte per character, the rest of this piece two. With a prefix of 66 that is
  // 66 + 154 * 2 = 374 bytes, and the other 146 of the 300 characters go to the second piece.
  EXPECT_EQ(pieces[0].size(), prefix + (220 - prefix) * 2);
  EXPECT_EQ(pieces[1], std::string(text.end() - static_cast<long>(pieces[1].size()), text.end()));
  EXPECT_EQ(pieces[1].size() % 2, 0u);
}

TEST(LogLine, ErrorTextsAreBuiltAsDocumented) {
  ScopedEnv debug("isDebug", "1");
  CapturedDebug captured;
  OutputDebugError("NotifyHost Invalid HostWnd.");
  OutputDebugErrorEx("[JSCALL_SYS]", std::runtime_error("boom"));
  OutputDebugErrorFmt("func : %s , params.count : %d", "Open", 2);
  OutputDebugFmt("%u%%", 7u);
  const auto pieces = captured.pieces();
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_TRUE(pieces[0].ends_with(" Error!NotifyHost Invalid HostWnd."));
  EXPECT_TRUE(pieces[1].ends_with(" Error![JSCALL_SYS],Exception:boom"));
  EXPECT_TRUE(pieces[2].ends_with(" Error!func : Open , params.count : 2"));
  EXPECT_TRUE(pieces[3].ends_with(" 7%"));
}

TEST(LogLine, BadFormatReportsTheFailureEvenWithDebugOff) {
  struct Case {
    std::function<void()> call;
    std::string expectedStart;
  };
  const Case cases[] = {
      {[] { OutputDebugFmt("count %d", "seven"); }, "Error! Trace[fmt:count %d] exception:"},
      {[] { OutputDebugFmt("%s and %s", "one"); }, "Error! Trace[fmt:%s and %s] exception:"},
      {[] { OutputDebugFmt("%s", "one", 2); }, "Error! Trace[fmt:%s] exception:"},
      {[] { OutputDebugFmt("50%"); }, "Error! Trace[fmt:50%] exception:"},
      {[] { OutputDebugErrorFmt("%n", 1); }, "Error! Trace[fmt:Error!%n] exception:"},
      {[] { WriteLogFmt("%f", 1); }, "Error! Trace[fmt:%f] exception:"},
      {[] { OutputDebugFmt(nullptr); }, "Error! Trace[fmt:] exception:"},
  };
  // A formatting failure goes out whatever the switch says, so both settings must give the same
  // single piece.
  for (const char* setting : {"0", "1"}) {
    ScopedEnv debug("isDebug", setting);
    for (const Case& c : cases) {
      CapturedDebug captured;
      c.call();
      const auto pieces = captured.pieces();
      ASSERT_EQ(pieces.size(), 1u) << c.expectedStart;
      // The report starts the piece itself, without the time prefix. For OutputDebugErrorFmt the
      // quoted format already holds "Error!", so that word is joined on before formatting.
      EXPECT_TRUE(pieces[0].starts_with(c.expectedStart)) << pieces[0];
      EXPECT_GT(pieces[0].size(), c.expectedStart.size()) << "the reason is missing";
    }
  }
}

}  // namespace
}  // namespace orvex
