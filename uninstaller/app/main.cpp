// Orvex-Uninstaller: hands over to a copy in the temporary folder, so that the
// install folder can go while the wizard runs; runs one wizard at a time; asks
// for administrator rights for a system-wide installation.
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "uninstaller/app/core/desktop_user.h"
#include "uninstaller/app/core/elevation_policy.h"
#include "uninstaller/app/core/install_record.h"
#include "uninstaller/app/ui/main_window.h"
#include "uninstaller/app/ui/message_box.h"
#include "uninstaller/app/ui/resources.h"
#include "uninstaller/util/files/temp_names.h"
#include "uninstaller/util/paths/module_paths.h"
#include "uninstaller/util/paths/os_path.h"
#include "uninstaller/util/process/debug_line.h"
#include "uninstaller/util/process/singleton_mutex.h"

namespace {

namespace util = orvex::util;
using orvex::util::process_detail::WriteDebugLine;

// Starts the program detached with the arguments; true when it started.
bool Launch(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  GError* error = nullptr;
  const bool started = g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                     nullptr, nullptr, &error);
  if (error) g_error_free(error);
  return started;
}

// The copy in the temporary folder, started with this program's path.
bool HandOverToTemporaryCopy() {
  const std::wstring original = util::GetModulePath();
  const std::wstring copy = util::CopySelfToTemp();
  if (copy.empty()) return false;
  return Launch({util::ToOsPath(copy), util::ToOsPath(original)});
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// pkexec's exit code when it could not get an authorisation: no agent to ask
// the user, refused, or polkit itself unreachable.
constexpr int kPkexecNotAuthorised = 127;

// Runs the program again as root through pkexec and gives its exit code, or
// -1 when pkexec could not be started at all.
int RunElevated(const std::string& argument) {
  std::vector<std::string> command = orvex::uninstaller::ElevatedCommand(
      util::ToOsPath(util::GetModulePath()), argument, Env("DISPLAY"), Env("XAUTHORITY"),
      orvex::uninstaller::InstalledPolicyProgram());
  std::vector<char*> args;
  for (std::string& arg : command) args.push_back(arg.data());
  args.push_back(nullptr);
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, args.data(), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_CHILD_INHERITS_STDIN),
                    nullptr, nullptr, nullptr, nullptr, &status, &error)) {
    if (error) g_error_free(error);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::wstring argument = util::GetFirstCommandArg();
  if (!argument.empty()) {
    WriteDebugLine(L"uninstall param:");
    WriteDebugLine(argument);
  } else if (HandOverToTemporaryCopy()) {
    return 0;
  }

  const std::string folder = util::ToOsPath(util::GetModuleDir());
  if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
    WriteDebugLine(L"cannot enter the program's folder");
  }

  // A system-wide installation is removed by root; the user is asked through
  // pkexec, and the elevated copy's exit code is this program's.
  const orvex::uninstaller::InstallRecord record = orvex::uninstaller::ReadInstallRecord();
  if (::geteuid() != 0 &&
      orvex::uninstaller::NeedsAdministratorRights(record.InstallLocation, record.Scope)) {
    const std::string installed =
        util::ToOsPath(argument.empty() ? util::GetModulePath() : argument);
    const int code = RunElevated(installed);
    // pkexec's own failure (no authentication agent, not authorised; 126 is
    // a prompt the user dismissed): say what is needed, then end as pkexec did.
    if (code == kPkexecNotAuthorised) {
      const auto notice = orvex::uninstaller::ElevationFailedNotice(installed);
      // Also for a start from a terminal.
      std::fprintf(stderr, "%s\n%s\n", notice.headline.c_str(), notice.details.c_str());
      if (gtk_init_check(&argc, &argv)) {
        orvex::uninstaller::ShowNoticeDialog(orvex::uninstaller::kWizardTitle, notice.headline,
                                             notice.details);
      }
    }
    if (code >= 0) return code;
  }

  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("cannot open the display\n", stderr);
    return 1;
  }
  orvex::uninstaller::InstallResources();

  const int lock = util::CreateSingletonMutex(util::GetModuleTitle());
  if (lock == 1) {
    std::fputs("创建互斥量错误,程序退出!\n", stdout);
    return 0;
  }
  if (lock == 2) {
    orvex::uninstaller::ShowMsgBox(nullptr, "提示", "卸载程序已经启动！", 0);
    return 0;
  }

  int code = 1;
  {
    orvex::uninstaller::MainDlg dialog(record);
    if (!dialog.Create()) return 1;
    gtk_widget_show(GTK_WIDGET(dialog.Window()));
    gtk_main();
    code = dialog.ExitCode();
  }
  // The worker is never waited for: a window closed while it runs ends the
  // program at once, without running the static destructors under it.
  if (orvex::uninstaller::MainDlg::WorkerRunning()) {
    std::fflush(nullptr);
    ::_exit(code);
  }
  return code;
}
