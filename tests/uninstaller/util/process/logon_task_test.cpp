/*
 * Tests CreateLogonTask, which writes a desktop entry into the autostart folder. The fixture
 * points XDG_CONFIG_HOME into a sandbox, so the entry does not land in the real session's folder.
 * The tests then read the file through GLib's key-file reader, compare its raw bytes, or launch it
 * through GLib with a probe that reports the arguments it received. Refused names, broken
 * arguments and a missing XDG_CONFIG_HOME are covered as well.
 */
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>

#include "tests/uninstaller/util/process/test_support.h"
#include "uninstaller/util/process/logon_task.h"
#include "uninstaller/util/text/convert.h"

using namespace orvex::util;

namespace {

using namespace process_test;

std::wstring W(const std::string& s) { return AnsiToWide(s); }

struct KeyFileUnref {
  void operator()(GKeyFile* k) const { g_key_file_unref(k); }
};

// Problems come back as marker texts, so a failed comparison shows whether the file or only the
// key was missing. GLib has already undone the value escapes, but the quoting inside an Exec value
// is still there.
std::string EntryValue(const std::string& file, const char* key) {
  std::unique_ptr<GKeyFile, KeyFileUnref> keys(g_key_file_new());
  if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, nullptr))
    return "<unreadable>";
  gchar* value = g_key_file_get_string(keys.get(), "Desktop Entry", key, nullptr);
  std::string out = value ? value : "<missing>";
  g_free(value);
  return out;
}

// GLib calls this during the launch, while the variable that data points to in LaunchEntry is
// still alive.
void CollectPid(GDesktopAppInfo*, GPid pid, gpointer data) { *static_cast<GPid*>(data) = pid; }

// Starts the entry the way a desktop session does and waits for the program.
bool LaunchEntry(const std::string& file) {
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file.c_str());
  if (!info) return false;
  GPid pid = 0;
  // DO_NOT_REAP_CHILD keeps the program a direct child of the test. Otherwise GLib starts it
  // through an intermediate process and waitpid below could not collect its exit status.
  const bool ok =
      g_desktop_app_info_launch_uris_as_manager(info, nullptr, nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                                                nullptr, nullptr, CollectPid, &pid, nullptr);
  g_object_unref(info);
  if (!ok || pid <= 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class LogonTask : public ::testing::Test {
 protected:
  // The order of these members matters: config_ is built from sandbox_, and env_ from config_.
  Sandbox sandbox_;
  std::string config_ = sandbox_.Path("config");
  ScopedEnv env_{{"XDG_CONFIG_HOME", config_}};
};

TEST_F(LogonTask, WritesAnAutostartEntryThatStartsTheProgramWithItsArguments) {
  const std::string program = sandbox_.CopyProgram(ProbePath(), "my tools/orvex probe");
  const std::string report = sandbox_.Path("report");
  // The arguments are one command line in shell quoting. With the C++ escapes removed, back\\slash
  // stands for back\slash and "q\"uote" for q"uote.
  const std::wstring arguments =
      W("report '" + report + "' 'two words' 100% back\\\\slash \"q\\\"uote\" '$HOME' '`x`'");
  ASSERT_TRUE(CreateLogonTask(W(program), L"Orvex Task", arguments, true));

  const std::string entry = config_ + "/autostart/Orvex Task.desktop";
  ASSERT_TRUE(std::filesystem::exists(entry));
  EXPECT_EQ(EntryValue(entry, "Type"), "Application");
  EXPECT_EQ(EntryValue(entry, "Name"), "Orvex Task");
  // Quoted per argument as the Desktop Entry rules ask, then escaped as a value.
  const std::string exec = "Exec=\"" + program + "\" report " + report +
                           R"( "two words" 100%% "back\\\\slash" "q\\"uote" "\\$HOME" "\\`x\\`")"
                           "\n";
  // The backslash in back\slash is doubled by the quoting and again by the value escape, which
  // makes four. The quote in q"uote gets one backslash, which the value escape doubles. The
  // newline in the searched text ensures that nothing follows the last argument.
  EXPECT_NE(orvex::testing::ReadFileBytes(entry).find(exec), std::string::npos)
      << orvex::testing::ReadFileBytes(entry);

  ASSERT_TRUE(LaunchEntry(entry));
  // Whatever the probe reports before its first argument line is cut off.
  EXPECT_EQ(orvex::testing::ReadFileBytes(report).substr(
                orvex::testing::ReadFileBytes(report).find("arg=")),
            "arg=two words\narg=100%\narg=back\\slash\narg=q\"uote\narg=$HOME\narg=`x`\n");
}

TEST_F(LogonTask, ReplacesAnEntryOfTheSameNameInOneStep) {
  ASSERT_TRUE(CreateLogonTask(L"/opt/orvex/Orvex", L"Replace", L"--first", false));
  // The second entry is shorter than the first, so anything left of the old text would show in the
  // Exec value.
  ASSERT_TRUE(CreateLogonTask(L"/opt/orvex/Orvex", L"Replace", L"", false));
  const std::string entry = config_ + "/autostart/Replace.desktop";
  EXPECT_EQ(EntryValue(entry, "Exec"), "/opt/orvex/Orvex");
  std::vector<std::string> files;
  for (const auto& item : std::filesystem::directory_iterator(config_ + "/autostart")) {
    files.push_back(item.path().filename().string());
  }
  // A single file in the folder also means that no temporary file stayed behind.
  EXPECT_EQ(files, std::vector<std::string>{"Replace.desktop"});
}

TEST_F(LogonTask, RefusesNamesThatAreNotPlainFileNamesAndBrokenArguments) {
  for (const wchar_t* name : {L"", L".", L"..", L"a/b", L"../escape"}) {
    EXPECT_FALSE(CreateLogonTask(L"/opt/orvex/Orvex", name, L"", false)) << WideToUtf8(name);
  }
  // Arguments that cannot be split must fail without leaving an entry, which the last check
  // confirms.
  EXPECT_FALSE(CreateLogonTask(L"/opt/orvex/Orvex", L"Broken", L"'unterminated", false));
  EXPECT_FALSE(CreateLogonTask(L"", L"NoProgram", L"", false));
  EXPECT_FALSE(std::filesystem::exists(sandbox_.Path("escape.desktop")));
  EXPECT_FALSE(std::filesystem::exists(config_ + "/autostart/Broken.desktop"));
}

TEST_F(LogonTask, WithoutXdgConfigHomeTheEntryGoesBelowHome) {
  // Without XDG_CONFIG_HOME the base directory rules fall back to .config below HOME, so HOME has
  // to point into the sandbox as well.
  const std::string home = sandbox_.Folder("home");
  ScopedEnv noConfig{{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", home}};
  ASSERT_TRUE(CreateLogonTask(L"/opt/orvex/Orvex", L"AtHome", L"", false));
  EXPECT_TRUE(std::filesystem::exists(home + "/.config/autostart/AtHome.desktop"));
}

}  // namespace
