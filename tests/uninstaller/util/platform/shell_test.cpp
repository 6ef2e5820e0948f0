/*
 * Tests how programs, documents and addresses are started, and on whose behalf. The Session tests
 * settle who the shell user is, from environment variables, session files and socket owners; the
 * ShellStart tests then start a script or the probe program and read the report it leaves behind.
 * Results depend on the effective user: root must switch to the session's user, here nobody, while
 * an ordinary user stays as is. Several tests therefore branch on IsRoot or skip.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "tests/uninstaller/util/process/test_support.h"
#include "uninstaller/util/process/session.h"
#include "uninstaller/util/process/shell_execute.h"
#include "uninstaller/util/process/shell_user.h"
#include "uninstaller/util/process/shell_user_start.h"
#include "uninstaller/util/text/convert.h"

using namespace orvex::util;

namespace {

using namespace process_test;

std::wstring W(const std::string& s) { return AnsiToWide(s); }

// Also used as a group id below; the token test expects this account to be named nobody, with
// /nonexistent as its home.
constexpr std::uint32_t kNobody = 65534;

bool IsRoot() { return geteuid() == 0; }

// Makes a listening-capable Unix socket file, as an X server leaves one.
void MakeSocket(const std::string& path, std::optional<uid_t> owner) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // The zeroed address and the strict length check together keep the copied path null-terminated.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Closing the descriptor does not remove the socket file that bind created, so the path stays
  // for the lookup to find.
  close(fd);
  if (owner) {
    // A group of -1 leaves the group unchanged. Giving a file to another user takes root, so
    // callers pass no owner otherwise.
    ASSERT_EQ(chown(path.c_str(), *owner, static_cast<gid_t>(-1)), 0);
  }
}

TEST(Session, AnAdministratorIsAProcessWithEffectiveUserIdZero) {
  EXPECT_EQ(IsUserAdmin(), geteuid() == 0);
}

TEST(Session, TheShellUserComesFromTheRequestThenTheDisplaysSession) {
  Sandbox sandbox;
  process_detail::ShellUserSources sources{sandbox.Folder("sessions"), sandbox.Folder("x11")};
  // c1 and c2 share display :7, so the active flag has to decide: 1002 wins although c1 comes
  // first by name. c4 has no display and matches no row. c5 is inactive but alone on :5, so it is
  // accepted.
  sandbox.File("sessions/c1", "UID=1001\nDISPLAY=:7\nACTIVE=0\n");
  sandbox.File("sessions/c2", "UID=1002\nDISPLAY=:7\nACTIVE=1\n");
  sandbox.File("sessions/c3", "UID=1003\nDISPLAY=:8\nACTIVE=1\n");
  sandbox.File("sessions/c4", "UID=1004\nTYPE=tty\nACTIVE=1\n");
  sandbox.File("sessions/c5", "UID=1005\nDISPLAY=:5\nACTIVE=0\n");
  const std::optional<uid_t> nobodyIfRoot = IsRoot() ? std::optional<uid_t>(kNobody) : std::nullopt;
  // No session file names display :9, which leaves the owner of this socket as the answer for it.
  MakeSocket(sandbox.Path("x11/X9"), nobodyIfRoot);
  const std::uint32_t socketOwner = IsRoot() ? kNobody : geteuid();
  // Without any source, root has no shell user and anybody else is their own.
  const std::optional<std::uint32_t> fallback =
      IsRoot() ? std::nullopt : std::optional<std::uint32_t>(geteuid());

  struct Case {
    const char* pkexec;
    const char* sudo;
    const char* display;
    std::optional<std::uint32_t> expected;
  };
  // The rows go down the order of precedence: PKEXEC_UID, SUDO_UID, a session on the display, the
  // socket's owner, the fallback. An unusable value passes the choice on, so "" and "abc" with :7
  // end at 1002. The screen number in :7.0 is ignored and unix:8 counts as local, but remote:7
  // does not match the sessions on :7.
  const Case cases[] = {
      {"1234", "5", ":7", 1234u},
      {nullptr, "5", ":7", 5u},
      {"", "abc", ":7", 1002u},              // unusable numbers are ignored
      {nullptr, "4294967295", ":7", 1002u},  // (uid_t)-1 is nobody's id
      {nullptr, nullptr, ":7.0", 1002u},     // the active session first
      {nullptr, nullptr, "unix:8", 1003u},
      {nullptr, nullptr, ":5", 1005u},  // an inactive session when it is the only one
      {nullptr, nullptr, ":9", socketOwner},
      {nullptr, nullptr, "remote:7", fallback},  // not a display of this machine
      {nullptr, nullptr, ":6", fallback},
      {nullptr, nullptr, nullptr, fallback},
  };
  for (const auto& c : cases) {
    // A null pointer means an unset variable, while an empty text stays set but empty; the table
    // uses both.
    auto value = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
    ScopedEnv env{{"PKEXEC_UID", value(c.pkexec)},
                  {"SUDO_UID", value(c.sudo)},
                  {"DISPLAY", value(c.display)}};
    EXPECT_EQ(process_detail::FindShellUserId(sources), c.expected)
        << (c.pkexec ? c.pkexec : "-") << " " << (c.sudo ? c.sudo : "-") << " "
        << (c.display ? c.display : "-");
  }
}

TEST(Session, TheShellUsersTokenIsTheUsersLoginIdentity) {
  {
    // PKEXEC_UID is cleared because it would take precedence over SUDO_UID.
    ScopedEnv env{{"PKEXEC_UID", std::nullopt}, {"SUDO_UID", "65534"}};
    const auto token = GetShellUserToken();
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->uid, kNobody);
    EXPECT_EQ(token->gid, kNobody);
    EXPECT_EQ(token->userName, L"nobody");
    EXPECT_EQ(token->homeFolder, L"/nonexistent");
    EXPECT_EQ(retrieveDesktop().has_value(), true);
  }
  // A number without an account gives no token. It is not skipped in favour of another source.
  ScopedEnv unknown{{"PKEXEC_UID", "3999999"}};
  EXPECT_FALSE(GetShellUserToken().has_value());
  EXPECT_FALSE(retrieveDesktop().has_value());
}

class ShellStart : public ::testing::Test {
 protected:
  ShellStart() {
    // Open to all users, because the script may run as nobody and has to create its report here.
    out_ = sandbox_.Folder("out", 0777);
    // The script writes under a temporary name and then renames it, so a test that waits for the
    // file to exist cannot read half a report. It records the user id, home, working folder and
    // arguments, one per line.
    script_ = sandbox_.File(
        "bin/who",
        "#!/bin/sh\n{ id -u; echo \"$HOME\"; pwd; echo \"$*\"; } > \"$ORVEX_TEST_OUT.tmp\"\n"
        "mv \"$ORVEX_TEST_OUT.tmp\" \"$ORVEX_TEST_OUT\"\n",
        0755);
  }
  // For starts that return before the program ends. A timeout is recorded as a failure but does
  // not stop the test, because a function that returns a value cannot use ASSERT.
  std::string Awaited(const std::string& file) {
    EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(file); })) << file;
    return orvex::testing::ReadFileBytes(file);
  }
  Sandbox sandbox_;
  std::string out_;
  std::string script_;
};

TEST_F(ShellStart, ShellExecuteAndWaitRunsAProgramWithParametersToItsEnd) {
  const std::string report = sandbox_.Path("report");
  EXPECT_TRUE(ShellExecuteAndWait(W(ProbePath()), W("report " + report + " 'two words' x"), 1));
  // Waited: the report is complete when the call returns.
  EXPECT_NE(orvex::testing::ReadFileBytes(report).find("arg=two words\narg=x\n"),
            std::string::npos);
  // A program name is found on PATH.
  const std::string mark = sandbox_.Path("mark");
  EXPECT_TRUE(ShellExecuteAndWait(L"sh", W("-c 'echo on-path > " + mark + "'"), 0));
  EXPECT_EQ(orvex::testing::ReadFileBytes(mark), "on-path\n");
  EXPECT_FALSE(ShellExecuteAndWait(W(sandbox_.Path("missing")), L"", 1));
  EXPECT_FALSE(ShellExecuteAndWait(L"", L"", 1));
  // An unclosed quote makes the start fail here, unlike in SplitShortcutArguments, which keeps
  // such text as one argument.
  EXPECT_FALSE(ShellExecuteAndWait(W(ProbePath()), L"'unterminated", 1));
}

// Documents and addresses go to the default application of a private desktop
// configuration, in a probe process of their own (the desktop database is read
// once per process).
TEST_F(ShellStart, DocumentsAndAddressesOpenWithTheirDefaultApplication) {
  // The report goes into the folder open to all users, since the last part of this test runs the
  // viewer as nobody.
  const std::string report = out_ + "/viewer";
  sandbox_.File("data/applications/orvex-test-viewer.desktop",
                "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + ProbePath() + " report " +
                    report +
                    " %u\n"
                    "MimeType=text/plain;x-scheme-handler/x-orvex-test;\n");
  sandbox_.File("config/mimeapps.list",
                "[Default Applications]\ntext/plain=orvex-test-viewer.desktop\n"
                "x-scheme-handler/x-orvex-test=orvex-test-viewer.desktop\n");
  const std::string document = sandbox_.File("doc.txt", "plain text\n", 0644);
  // The two XDG home folders point at the private entry and its defaults. XDG_DATA_DIRS is unset
  // so that the standard system folders apply.
  RunOptions options;
  options.env = {{"XDG_DATA_HOME", sandbox_.Path("data")},
                 {"XDG_CONFIG_HOME", sandbox_.Path("config")},
                 {"XDG_DATA_DIRS", std::nullopt}};

  RunResult result = RunProgram({ProbePath(), "shell-wait", document, ""}, options);
  EXPECT_EQ(result.out, "1\n") << result.err;
  // A local document reaches the application as its path.
  EXPECT_NE(orvex::testing::ReadFileBytes(report).find("arg=" + document + "\n"), std::string::npos)
      << orvex::testing::ReadFileBytes(report);

  // The report of the first run is still there, but it does not hold this address, so finding it
  // proves that the viewer ran again.
  result = RunProgram({ProbePath(), "shell-wait", "x-orvex-test://hello/there", ""}, options);
  EXPECT_EQ(result.out, "1\n") << result.err;
  EXPECT_NE(orvex::testing::ReadFileBytes(report).find("arg=x-orvex-test://hello/there\n"),
            std::string::npos);

  // No application is registered for this scheme, so the answer is false.
  result = RunProgram({ProbePath(), "shell-wait", "x-orvex-none://x", ""}, options);
  EXPECT_EQ(result.out, "0\n");

  if (!IsRoot()) return;
  // Opened for the session's user, the viewer runs as that user.
  std::filesystem::remove(report);
  options.env["SUDO_UID"] = "65534";
  options.env["PKEXEC_UID"] = std::nullopt;
  // The old report had to be removed before this call: Awaited returns as soon as the file exists
  // and would otherwise read the previous run's text.
  result = RunProgram({ProbePath(), "shell-low", document, ""}, options);
  EXPECT_EQ(result.out, "1\n") << result.err;
  EXPECT_EQ(result.err, "ShellExecuteLow Suc\n");
  const std::string seen = Awaited(report);
  EXPECT_NE(seen.find("uid=65534\nhome=/nonexistent\n"), std::string::npos) << seen;
}

TEST_F(ShellStart, RunAsShellUserStartsTheProgramAsTheSessionsUser) {
  if (!IsRoot()) GTEST_SKIP() << "the elevated path needs root";
  const std::string out = out_ + "/as-user";
  ScopedEnv env{{"PKEXEC_UID", std::nullopt}, {"SUDO_UID", "65534"}, {"ORVEX_TEST_OUT", out}};
  EXPECT_TRUE(RunAsShellUser(W(script_)));
  // The user and home change to nobody's, but the working folder stays the caller's. The last line
  // is empty because no arguments were passed.
  EXPECT_EQ(Awaited(out),
            "65534\n/nonexistent\n" + std::filesystem::current_path().string() + "\n\n");
}

TEST_F(ShellStart, RunAsShellUserWithoutAShellUserStartsNothing) {
  if (!IsRoot()) GTEST_SKIP() << "only root can lack a shell user";
  const std::string out = out_ + "/nothing";
  // With all three variables unset no source is left, and root has no fallback to itself.
  ScopedEnv env{{"PKEXEC_UID", std::nullopt},
                {"SUDO_UID", std::nullopt},
                {"DISPLAY", std::nullopt},
                {"ORVEX_TEST_OUT", out}};
  EXPECT_FALSE(RunAsShellUser(W(script_)));
  // Nothing was started, so nothing can write the file later either.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(ShellStart, RunAsShellUserByAnOrdinaryUserOpensTheProgramAndAnswersFalse) {
  const std::string out = out_ + "/ordinary";
  RunOptions options;
  options.env = {{"ORVEX_TEST_OUT", out}};
  // Under root the probe is started as nobody, so that the ordinary user's path is tested in both
  // cases. The false answer does not mean that nothing ran: the script's report is still awaited
  // below.
  if (IsRoot()) options.asUser = kNobody;
  const RunResult result = RunProgram({ProbePath(), "run-as-shell", script_}, options);
  EXPECT_EQ(result.out, "0\n") << result.err;
  const std::string seen = Awaited(out);
  EXPECT_EQ(seen.substr(0, seen.find('\n')), std::to_string(IsRoot() ? kNobody : geteuid()));
}

TEST_F(ShellStart, ShellExecuteLowReportsEachOutcome) {
  const std::string out = out_ + "/low";
  // Root needs a named session user to switch to; an ordinary user is left without SUDO_UID and
  // the script runs under the same id.
  ScopedEnv env{{"PKEXEC_UID", std::nullopt},
                {"SUDO_UID", IsRoot() ? std::optional<std::string>("65534") : std::nullopt},
                {"ORVEX_TEST_OUT", out}};
  const std::string user = std::to_string(IsRoot() ? kNobody : geteuid());

  testing::internal::CaptureStderr();
  EXPECT_TRUE(
      ShellExecuteLow(W(script_), std::wstring(L"open"), std::wstring(L"a 'b c'"), W(out_), 0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ShellExecuteLow Suc\n");
  // The parameters split into "a" and "b c", which the script prints joined by a space. The folder
  // argument shows up as the working folder. Root's child gets nobody's home, while an ordinary
  // user's child keeps the inherited HOME.
  EXPECT_EQ(Awaited(out),
            user + "\n" +
                (IsRoot() ? "/nonexistent" : std::string(getenv("HOME") ? getenv("HOME") : "")) +
                "\n" + out_ + "\na b c\n");

  // Each failure must return false and print exactly one line. An empty path is refused with its
  // own message, a missing file has one code, and an unsupported verb and an unregistered scheme
  // share another.
  const std::pair<std::function<bool()>, std::string> failures[] = {
      {[] { return ShellExecuteLow(L""); }, "invalid param nullptr path\n"},
      {[&] { return ShellExecuteLow(W(sandbox_.Path("missing"))); },
       "ShellExecuteLow failed:0x80070002\n"},
      {[&] { return ShellExecuteLow(W(script_), std::wstring(L"print")); },
       "ShellExecuteLow failed:0x80070483\n"},
      {[&] { return ShellExecuteLow(L"x-orvex-none://x"); }, "ShellExecuteLow failed:0x80070483\n"},
  };
  for (const auto& [call, line] : failures) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(call());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
  }

  if (!IsRoot()) return;
  // PKEXEC_UID is still unset from the outer scope, so clearing these two removes the remaining
  // sources. An ordinary user would fall back to their own id, which is why this part is for root.
  ScopedEnv noUser{{"SUDO_UID", std::nullopt}, {"DISPLAY", std::nullopt}};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ShellExecuteLow(W(script_)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "retrieveDesktop failed\n");
}

}  // namespace
