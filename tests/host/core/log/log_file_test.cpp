// The daily log file: its name, its folder and fallback, its lines, its
// failure reports and writers on several threads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "host/core/log/log.h"
#include "tests/host/core/log/log_test_support.h"

namespace orvex_test {
// An error class of the program's own, to see its name in the log line.
struct DecodeFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};
}  // namespace orvex_test

namespace orvex {
namespace {

using testing::CapturedDebug;
using testing::FakeProgram;
using testing::FixedClock;
using testing::ReadFileBytes;
using testing::Sandbox;
using testing::ScopedEnv;
namespace fs = std::filesystem;

// Cuts the content at each CR LF and leaves the marks out: "a\r\nb\r\n" gives "a" and "b". Text
// after the last mark is not returned, but it fails the check below, because start then stops
// short of the end. Empty content gives no lines.
std::vector<std::string> SplitCrLfLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(content.substr(start, end - start));
  }
  EXPECT_EQ(start, content.size()) << "the file does not end with CR LF";
  return lines;
}

// Gives each test its own program folder, clock, environment and captured debug output. The order
// of the members matters: they are built from top to bottom, and the program folder and state
// folder are paths inside the sandbox, so it has to come first and is destroyed last.
class LogFile : public ::testing::Test {
 protected:
  Sandbox sandbox;
  fs::path programFolder = sandbox.Root() / "opt" / "orvex";
  FakeProgram program{programFolder};
  // Two seconds before midnight, so a small step reaches the next day. The last number is
  // milliseconds, printed as 007.
  FixedClock clock{2024, 3, 5, 23, 59, 58, 7};
  // Keeps the fallback log inside the sandbox instead of the real state folder of the user running
  // the tests.
  ScopedEnv stateHome{"XDG_STATE_HOME", (sandbox.Root() / "state").string()};
  ScopedEnv debug{"isDebug", std::nullopt};
  CapturedDebug captured;
};

TEST_F(LogFile, OneFilePerProgramAndDayBesideTheProgram) {
  EXPECT_EQ(GetLogFileName(), (programFolder / "log" / "Orvex_20240305.log").string());
  WriteLog("first");
  WriteLog("second");
  // Crossing midnight has to start a new file without any call to say so.
  clock.Set(2024, 3, 6, 0, 0, 1, 0);
  WriteLog("next day");

  const auto day1 = SplitCrLfLines(ReadFileBytes(programFolder / "log" / "Orvex_20240305.log"));
  ASSERT_EQ(day1.size(), 2u);
  // FormatLogLine stamps the current time, so the clock goes back to the first day before its
  // lines are compared.
  clock.Set(2024, 3, 5, 23, 59, 58, 7);
  EXPECT_EQ(day1[0], FormatLogLine("first"));
  EXPECT_EQ(day1[1], FormatLogLine("second"));
  const auto day2 = SplitCrLfLines(ReadFileBytes(programFolder / "log" / "Orvex_20240306.log"));
  ASSERT_EQ(day2.size(), 1u);
  EXPECT_TRUE(day2[0].starts_with("       2024-03-06 00:00:01:000 ")) << day2[0];
  // The clock is on the 5th again, yet the answer is the file of the 6th: this is the file last
  // written, while GetLogFileName works from the date.
  EXPECT_EQ(CurrentLogFileName(), (programFolder / "log" / "Orvex_20240306.log").string());
  EXPECT_TRUE(captured.pieces().empty()) << "debug output is off";
}

TEST_F(LogFile, WriteLogAlsoTracesWhenDebugIsOn) {
  ScopedEnv on("isDebug", "true");
  WriteLog("both channels");
  // The traced piece is the same line as in the file, but without the CR LF.
  EXPECT_EQ(captured.pieces(), std::vector<std::string>{FormatLogLine("both channels")});
  EXPECT_EQ(ReadFileBytes(GetLogFileName()), FormatLogLine("both channels") + "\r\n");
}

// The class name is that of the object thrown, with its namespace, also for a class the logger
// does not know. WriteLogErrorEx puts "Error! " in front and WriteLogEx does not.
TEST_F(LogFile, ErrorExLineNamesTheClassAndTheMessage) {
  WriteLogErrorEx("ReadUSData", std::invalid_argument("no data to decrypt"));
  WriteLogErrorEx("ReadUSData", orvex_test::DecodeFailure("bad block"));
  WriteLogEx("plain", std::runtime_error("why"));
  const auto lines = SplitCrLfLines(ReadFileBytes(GetLogFileName()));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(
      lines[0],
      FormatLogLine("Error! ReadUSData , Exception[std::invalid_argument]:no data to decrypt"));
  EXPECT_EQ(lines[1],
            FormatLogLine("Error! ReadUSData , Exception[orvex_test::DecodeFailure]:bad block"));
  EXPECT_EQ(lines[2], FormatLogLine("plain , Exception[std::runtime_error]:why"));
}

TEST_F(LogFile, FallsBackToTheStateFolderWhenLogCannotBeCreated) {
  // A plain file under the folder's name makes creating the folder fail for any user, root
  // included.
  testing::WriteFileBytes(programFolder / "log", "a file where the folder should be");
  WriteLog("kept elsewhere");
  const fs::path fallback = sandbox.Root() / "state" / "Orvex" / "log" / "Orvex_20240305.log";
  EXPECT_EQ(ReadFileBytes(fallback), FormatLogLine("kept elsewhere") + "\r\n");
  EXPECT_EQ(CurrentLogFileName(), fallback.string());
  // A fallback that works is not reported.
  EXPECT_TRUE(captured.pieces().empty());
}

TEST_F(LogFile, FallbackWithoutXdgStateHomeIsUnderHome) {
  testing::WriteFileBytes(programFolder / "log", "");
  // Without this variable the fallback is .local/state below HOME.
  ScopedEnv noState("XDG_STATE_HOME", std::nullopt);
  ScopedEnv home("HOME", (sandbox.Root() / "home").string());
  WriteLog("at home");
  EXPECT_TRUE(fs::exists(sandbox.Root() / "home" / ".local" / "state" / "Orvex" / "log" /
                         "Orvex_20240305.log"));
}

TEST_F(LogFile, FallsBackWhenTheProgramFolderIsReadOnly) {
  // A program installed by root, run by a user: the folder beside it exists but
  // cannot be written. The child runs as "nobody" when the tests run as root.
  fs::permissions(sandbox.Root(), fs::perms::all);
  // Made beforehand and opened to all, because the child may run as another user, who could not
  // create it otherwise.
  fs::create_directories(sandbox.Root() / "state");
  fs::permissions(sandbox.Root() / "state", fs::perms::all);
  fs::permissions(sandbox.Root() / "opt", fs::perms::all);
  // Read and enter, but no write, so the log folder cannot be made here.
  fs::permissions(programFolder, fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
  const auto result = testing::RunInChild(
      [] {
        WriteLog("user run");
        return CurrentLogFileName();
      },
      true);
  ASSERT_EQ(result.exitCode, 0);
  const fs::path fallback = sandbox.Root() / "state" / "Orvex" / "log" / "Orvex_20240305.log";
  EXPECT_EQ(result.output, fallback.string());
  EXPECT_FALSE(fs::exists(programFolder / "log"));
  // The line holds a thread number that may differ in the child, so lengths are compared instead
  // of text; the 2 stands for CR LF.
  EXPECT_EQ(ReadFileBytes(fallback).size(), FormatLogLine("user run").size() + 2);
}

TEST_F(LogFile, ReportsCanntCreateDirWhenNoFolderCanBeMade) {
  testing::WriteFileBytes(programFolder / "log", "");
  testing::WriteFileBytes(sandbox.Root() / "blocked", "");
  // The parent of this path is a plain file, so the fallback folder cannot be made either and the
  // line has nowhere to go.
  ScopedEnv blockedState("XDG_STATE_HOME", (sandbox.Root() / "blocked" / "state").string());
  WriteLog("lost");
  // The failure report reaches the debug output although isDebug is unset.
  EXPECT_EQ(captured.pieces(),
            std::vector<std::string>{
                "Error![_WriteLog] Cannt Create dir " +
                (sandbox.Root() / "blocked" / "state" / "Orvex" / "log").string() + "/"});
}

TEST_F(LogFile, ReportsAnExceptionWhenTheFileCannotBeOpened) {
  // This also creates the log folder, so the failure comes from opening the file and not from
  // making its folder.
  fs::create_directories(fs::path(GetLogFileName()));  // a folder where the day's file should be
  WriteLog("lost");
  const auto pieces = captured.pieces();
  // Stops the test here when there is no report, since the next lines read the first piece.
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_TRUE(pieces[0].starts_with("Error![_WriteLog] Exception:")) << pieces[0];
  EXPECT_NE(pieces[0].find("Is a directory"), std::string::npos) << pieces[0];
}

// Eight threads write 150 lines each to one file, and the 1200 lines must all arrive whole. Lines
// of different threads may mix, but those of one thread keep their order.
TEST_F(LogFile, ConcurrentWritersProduceWholeLines) {
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 150;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLinesEach; ++i) {
        // The tail varies from 0 to 96 characters (i = 100 gives 3), so a cut or mixed line shows
        // up as a wrong length.
        WriteLog("T" + std::to_string(t) + "-" + std::to_string(i) + " " +
                 std::string(static_cast<size_t>(i % 97), 'x'));
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }

  const auto lines = SplitCrLfLines(ReadFileBytes(GetLogFileName()));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesEach));
  // Group 2 is the thread number, 3 and 4 are the writer and its line count, and 5 is the tail.
  const std::regex shape(R"( {7}2024-03-05 23:59:58:007 +(\d+) +(\d+) {22}T(\d+)-(\d+) (x*))");
  std::vector<int> nextPerThread(kThreads, 0);
  std::set<std::string> threadIds;
  for (const auto& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    const int t = std::stoi(m[3]);
    const int i = std::stoi(m[4]);
    // Holds the count expected next for each writer, so a lost, repeated or swapped line fails
    // here.
    EXPECT_EQ(i, nextPerThread[static_cast<size_t>(t)]++) << "lines of one thread keep their order";
    EXPECT_EQ(m[5].length(), i % 97);
    threadIds.insert(m[2]);
  }
  // Each writer must appear under a thread number of its own.
  EXPECT_EQ(threadIds.size(), static_cast<size_t>(kThreads));
}

}  // namespace
}  // namespace orvex
