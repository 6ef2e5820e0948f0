// The release bundle of this build, installed as a user would install it:
// scripts/bundle stages what the install rules list and makes one
// self-extracting file; its installer runs under a narrow umask. Every file of
// the installation is checked against the install rules (cmake --install of
// the same build into a folder of the test's), and the installed product runs
// a page of the test's through every helper program: a local script, a native
// call, media from the package, the input helper.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "harness.h"
#include "test_media.h"

namespace orvex::e2e {
namespace {

class InstallE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
    if (RunProgram({"sh", "-c", "command -v makeself"}).exitCode != 0)
      GTEST_SKIP() << "makeself is not installed";
  }
};

const std::string kDisplayName = "Lumevo";

// Builds the bundle from this build folder into `output`.
void MakeBundle(const fs::path& output) {
  testing::RunOptions options;
  options.env["ORVEX_BUILD_DIR"] = ORVEX_BUILD_DIR;
  const RunResult made = RunProgram(
      {std::string(ORVEX_SOURCE_DIR) + "/scripts/bundle", "--no-build", output.string()}, options);
  ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
}

// What the install rules put into an install folder: the product component
// of this build, installed into `folder`.
void InstallRules(const fs::path& folder) {
  const RunResult installed = RunProgram({"cmake", "--install", ORVEX_BUILD_DIR, "--prefix",
                                          folder.string(), "--component", "product"});
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
}

// Every entry below the folder with its type and permission bits:
// "d 755", "f 644", "l" for a link.
std::map<std::string, std::string> Listing(const fs::path& folder) {
  std::map<std::string, std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", st.st_mode & 07777);
    const std::string kind = S_ISDIR(st.st_mode) ? "d " : S_ISREG(st.st_mode) ? "f " : "l ";
    // By text: a folder seen through /proc/PID/root must not be resolved.
    found[it->path().string().substr(folder.string().size() + 1)] = kind + mode;
  }
  return found;
}

std::string ModeOf(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%o", st.st_mode & 07777);
  return mode;
}

// The installation holds exactly what the install rules list, each folder
// and program 0755 and every other file 0644, as the rules set them.
void ExpectInstallationMatchesTheRules(const fs::path& install, const fs::path& rules) {
  const auto expected = Listing(rules);
  const auto installed = Listing(install);
  EXPECT_EQ(installed, expected);
  for (const auto& [path, kind] : expected) {
    const bool program = kind == "f 755";
    EXPECT_TRUE(kind == "d 755" || program || kind == "f 644") << path << ": " << kind;
  }
  // The helper programs the host starts from its own folder are there.
  for (const char* program : {"Orvex", "Orvex-Uninstaller", "orvex-local-script", "InputHelper"})
    EXPECT_EQ(expected.count(program) ? expected.at(program) : "", "f 755") << program;
  for (const char* file :
       {"webext/orvex-webext.so", "gstreamer/libgstorvexmedia.so", "resource/app.pkg", "Orvex.png"})
    EXPECT_EQ(expected.count(file) ? expected.at(file) : "", "f 644") << file;
}

// The page the installed product is given: each helper in turn, its findings
// in the window's title, the input helper last (the test answers in it).
std::string HelpersPage() {
  return R"(<!doctype html><meta charset="utf-8"><title>starting</title><body><script>
const parts = [];
function onNotice(n) {
  if (n && n.method === "OnInputHelperResult")
    document.title = "helpers " + parts.join(" ") + " input:" + n.text;
}
window.addEventListener("load", async () => {
  parts.push("script:" + CallLocalScript("var Result = 6 * 7;"));
  RegisterWinApi("libc.so.6", "strlen", ["STRING"], "INT");
  parts.push("native:" + CallWinApi("libc.so.6", "strlen", ["hello"]));
  const media = document.createElement("audio");
  media.muted = true;
  parts.push("media:" + await new Promise(resolve => {
    const timer = setTimeout(() => resolve("timeout"), 20000);
    media.onerror = () => { clearTimeout(timer); resolve("error-" + (media.error && media.error.code)); };
    // Played from the package: its address is the package's.
    media.ontimeupdate = () => {
      clearTimeout(timer);
      media.pause();
      const src = media.currentSrc;
      resolve(src.startsWith("orvex://app/") && src.endsWith("/app.pkg/web/tone.wav") ? "package" : src);
    };
    media.src = "tone.wav";
    document.body.appendChild(media);
    media.play().catch(() => {});
  }));
  CHANNEL("RegisterNotifyReceiver", "onNotice");
  const shown = EXTEND("ShowInputHelper", JSON.stringify({window: GetWindowHandle(), text: "x"}));
  document.title = "waiting " + parts.join(" ") + " shown:" + shown;
});
</script>)";
}

// Replaces the installed package with one holding the helpers page and a
// sound file; the programs stay the installed ones.
void InstallHelpersPackage(const fs::path& work, const fs::path& install) {
  const fs::path app = work / "helpers-app";
  fs::create_directories(app / "web");
  std::string error;
  ASSERT_TRUE(MakeTestMedia(app / "web", &error)) << error;
  testing::WriteFileBytes(app / "preload.json",
                          R"({"AppId": "org.orvex.InstallTest",
 "MainWindow": {"url": "./web/index.html", "Width": 500, "Height": 300}})");
  testing::WriteFileBytes(app / "web/index.html", HelpersPage());
  const RunResult packed =
      RunProgram({ORVEX_PACK_EXE, "build", app.string(), (install / "resource/app.pkg").string()});
  ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;
}

// The input helpers on this test's display (another test may run one on its own).
std::vector<pid_t> InputHelpersOnThisDisplay() {
  const std::string display = std::string("DISPLAY=") + std::getenv("DISPLAY");
  std::vector<pid_t> found;
  std::istringstream pids(RunProgram({"pgrep", "-x", "InputHelper"}).out);
  for (pid_t pid; pids >> pid;) {
    std::istringstream entries(ReadFileBytes("/proc/" + std::to_string(pid) + "/environ"));
    for (std::string entry; std::getline(entries, entry, '\0');)
      if (entry == display) found.push_back(pid);
  }
  return found;
}

// Runs the installed product (argv, which may first change user or mount
// namespace) and answers in its input helper; gives the final title.
std::string RunThroughTheHelpers(const std::vector<std::string>& argv,
                                 const std::map<std::string, std::string>& env,
                                 const std::string& installedHelper) {
  Child orvex(argv, env);
  const auto window = WaitForVisibleWindow(orvex.Pid());
  if (!window) return "no window: " + orvex.Stderr();
  std::string title;
  WaitUntil([&] { return (title = WindowName(*window)).rfind("waiting ", 0) == 0; },
            std::chrono::seconds(60));
  if (title.rfind("waiting ", 0) != 0) return title + "\n" + orvex.Stderr();
  // The helper was started from the installed folder.
  std::vector<std::string> started;
  for (const pid_t helper : InputHelpersOnThisDisplay()) {
    std::error_code ec;
    started.push_back(fs::read_symlink("/proc/" + std::to_string(helper) + "/exe", ec).string());
  }
  EXPECT_EQ(started, std::vector<std::string>{installedHelper});
  std::vector<unsigned long> helpers;
  WaitUntil([&] { return !(helpers = WindowsOfClass("TfrmInputHelper", true)).empty(); });
  if (helpers.empty()) return title + " (no input helper window)\n" + orvex.Stderr();
  Activate(helpers.front());
  RunProgram({"xdotool", "key", "ctrl+a"});
  RunProgram({"xdotool", "type", "typed"});
  RunProgram({"xdotool", "key", "Return"});
  WaitUntil([&] { return (title = WindowName(*window)).rfind("helpers ", 0) == 0; });
  for (const pid_t helper : InputHelpersOnThisDisplay()) kill(helper, SIGTERM);
  RunProgram({"wmctrl", "-i", "-c", std::to_string(*window)});
  orvex.WaitExit();
  return title;
}

const std::string kAllHelpersAnswered = "helpers script:42 native:5 media:package input:typed";

TEST_F(InstallE2E, PerUserBundleHoldsWhatTheInstallRulesListAndEveryHelperWorks) {
  Sandbox box("install-user");
  const fs::path bundle = box.Root() / "setup.run";
  ASSERT_NO_FATAL_FAILURE(MakeBundle(bundle));
  ASSERT_NO_FATAL_FAILURE(InstallRules(box.Root() / "rules"));
  const fs::path home = box.Root() / "home";
  fs::create_directories(home / "tmp");
  const std::map<std::string, std::optional<std::string>> env = {
      {"HOME", home.string()},
      {"XDG_DATA_HOME", std::nullopt},
      {"XDG_CONFIG_HOME", std::nullopt},
      {"TMPDIR", (home / "tmp").string()},
      {"ORVEX_REGISTRY_ROOT", (box.Root() / "registry").string()}};
  testing::RunOptions options;
  options.env = env;
  // The narrowest umask: the modes must come from the rules, not from it.
  const RunResult installed =
      RunProgram({"sh", "-c", "umask 077; exec \"$0\" --quiet", bundle.string()}, options);
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;

  const fs::path install = home / ".local/share/Orvex";
  ExpectInstallationMatchesTheRules(install, box.Root() / "rules");
  for (const char* folder :
       {".local", ".local/share", ".local/share/applications", ".local/share/applications/Orvex"})
    EXPECT_EQ(ModeOf(home / folder), "755") << folder;
  const fs::path entry = home / ".local/share/applications" / (kDisplayName + ".desktop");
  EXPECT_EQ(ModeOf(entry), "644");
  const std::string entryText = ReadFileBytes(entry);
  EXPECT_NE(entryText.find("Exec=\"" + (install / "Orvex").string() + "\"\n"), std::string::npos)
      << entryText;
  EXPECT_NE(entryText.find("Icon=" + (install / "Orvex.png").string()), std::string::npos);

  ASSERT_TRUE(InputHelpersOnThisDisplay().empty()) << "an input helper already runs here";
  ASSERT_NO_FATAL_FAILURE(InstallHelpersPackage(box.Root(), install));
  EXPECT_EQ(RunThroughTheHelpers({(install / "Orvex").string()},
                                 {{"HOME", home.string()}, {"XDG_DATA_HOME", ""}},
                                 (install / "InputHelper").string()),
            kAllHelpersAnswered);
}

// A private mount namespace in which /opt, /usr/local/share, /usr/share and
// /var/lib are overlays of the machine's folders whose changes live in a
// tmpfs, so a system-wide installation there reaches none of the machine's
// folders while the product still finds the system's files. The places the
// installer creates are taken away in it first (a fresh machine), and the
// polkit action folder gets a mode of its own, which the installer must keep.
class MachineNamespace {
 public:
  explicit MachineNamespace(const fs::path& scratch) {
    fs::create_directories(scratch);
    std::string script =
        "set -e\n"
        "mount --make-rprivate /\n"
        "mount -t tmpfs orvex-scratch \"$1\"\n";
    for (const std::string target : {"/opt", "/usr/local/share", "/usr/share", "/var/lib"}) {
      std::string name = target.substr(1);
      for (char& c : name)
        if (c == '/') c = '_';
      script += "mkdir -p \"$1/" + name + "/upper\" \"$1/" + name + "/work\"\n";
      script += "mount -t overlay overlay -o \"lowerdir=" + target + ",upperdir=$1/" + name +
                "/upper,workdir=$1/" + name + "/work\" " + target + "\n";
    }
    script +=
        "rm -rf /opt/Orvex /usr/local/share/applications /var/lib/orvex\n"
        "mkdir -p /usr/share/polkit-1/actions\n"
        "chmod 750 /usr/share/polkit-1/actions\n"
        "echo ready\n"
        "exec sleep 3600\n";
    FHolder = std::make_unique<Child>(
        std::vector<std::string>{"unshare", "-m", "/bin/sh", "-c", script, "sh", scratch.string()});
    FReady = FHolder->ReadLine() == std::optional<std::string>("ready");
  }
  ~MachineNamespace() { kill(FHolder->Pid(), SIGKILL); }
  bool Ready() const { return FReady; }
  // The namespace's view of an absolute path, from outside.
  fs::path Path(const std::string& path) const {
    return "/proc/" + std::to_string(FHolder->Pid()) + "/root" + path;
  }
  std::vector<std::string> Command(std::vector<std::string> argv) const {
    argv.insert(argv.begin(), {"nsenter", "-t", std::to_string(FHolder->Pid()), "-m", "--"});
    return argv;
  }

 private:
  std::unique_ptr<Child> FHolder;
  bool FReady = false;
};

TEST_F(InstallE2E, SystemWideInstallationIsEveryonesAndKeepsExistingFolders) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: installs for everyone in a mount namespace";
  Sandbox box("install-system");
  const fs::path bundle = box.Root() / "setup.run";
  ASSERT_NO_FATAL_FAILURE(MakeBundle(bundle));
  ASSERT_NO_FATAL_FAILURE(InstallRules(box.Root() / "rules"));
  MachineNamespace space(box.Root() / "scratch");
  ASSERT_TRUE(space.Ready()) << "the mount namespace could not be set up";

  const fs::path rootHome = box.Root() / "root-home";
  fs::create_directories(rootHome / "tmp");
  testing::RunOptions options;
  options.env = {{"HOME", rootHome.string()},           {"XDG_DATA_HOME", std::nullopt},
                 {"XDG_CONFIG_HOME", std::nullopt},     {"TMPDIR", (rootHome / "tmp").string()},
                 {"ORVEX_REGISTRY_ROOT", std::nullopt}, {"SUDO_UID", std::nullopt},
                 {"PKEXEC_UID", std::nullopt}};
  const RunResult installed = RunProgram(
      space.Command({"sh", "-c", "umask 077; exec \"$0\" --quiet -- --system", bundle.string()}),
      options);
  ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;

  ExpectInstallationMatchesTheRules(space.Path("/opt/Orvex"), box.Root() / "rules");
  const std::string menu = "/usr/local/share/applications";
  // Made by the installer: everyone's to read.
  for (const std::string& folder : {menu, menu + "/Orvex", std::string("/var/lib/orvex"),
                                    std::string("/var/lib/orvex/registry")})
    EXPECT_EQ(ModeOf(space.Path(folder)), "755") << folder;
  for (const std::string& file :
       {menu + "/" + kDisplayName + ".desktop", menu + "/Orvex/" + kDisplayName + ".desktop",
        std::string("/var/lib/orvex/registry/local-machine.db"),
        std::string("/usr/share/polkit-1/actions/com.damrell.orvex.uninstaller.policy")})
    EXPECT_EQ(ModeOf(space.Path(file)), "644") << file;
  // A folder that was there keeps its mode.
  EXPECT_EQ(ModeOf(space.Path("/usr/share/polkit-1/actions")), "750");
  // The polkit prompt names the product.
  EXPECT_NE(
      ReadFileBytes(space.Path("/usr/share/polkit-1/actions/com.damrell.orvex.uninstaller.policy"))
          .find("Authentication is required to uninstall " + kDisplayName + "<"),
      std::string::npos);

  // An ordinary user lists the installation, reads the menu entry and starts
  // the product from it, with a home of their own.
  constexpr uid_t kNobody = 65534;
  const std::vector<std::string> asUser = {"setpriv", "--reuid=65534", "--regid=65534",
                                           "--clear-groups"};
  auto userCommand = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin(), asUser.begin(), asUser.end());
    return space.Command(argv);
  };
  const RunResult listed = RunProgram(userCommand({"ls", "-R", "/opt/Orvex"}));
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_NE(listed.out.find("orvex-local-script"), std::string::npos) << listed.out;
  const RunResult entry =
      RunProgram(userCommand({"sed", "-n", "s/^Exec=//p", menu + "/" + kDisplayName + ".desktop"}));
  EXPECT_EQ(entry.exitCode, 0) << entry.err;
  EXPECT_EQ(entry.out, "\"/opt/Orvex/Orvex\"\n");
  // The machine-wide record is readable by the user (the uninstaller asks
  // for rights by it).
  EXPECT_EQ(
      RunProgram(userCommand({"test", "-r", "/var/lib/orvex/registry/local-machine.db"})).exitCode,
      0);

  const fs::path userHome =
      fs::temp_directory_path() / ("orvex-install-user-" + std::to_string(::getpid()));
  fs::create_directories(userHome);
  ::chown(userHome.c_str(), kNobody, kNobody);
  // The package is replaced as root; the programs stay the installed ones.
  ASSERT_NO_FATAL_FAILURE(InstallHelpersPackage(box.Root(), space.Path("/opt/Orvex")));
  ::chmod(space.Path("/opt/Orvex/resource/app.pkg").c_str(), 0644);
  ASSERT_TRUE(InputHelpersOnThisDisplay().empty()) << "an input helper already runs here";
  EXPECT_EQ(RunThroughTheHelpers(userCommand({"/opt/Orvex/Orvex"}),
                                 {{"HOME", userHome.string()},
                                  {"XDG_DATA_HOME", ""},
                                  {"XDG_CONFIG_HOME", ""},
                                  {"XDG_CACHE_HOME", ""},
                                  {"XDG_RUNTIME_DIR", ""}},
                                 "/opt/Orvex/InputHelper"),
            kAllHelpersAnswered);
  std::error_code ec;
  fs::remove_all(userHome, ec);
}

}  // namespace
}  // namespace orvex::e2e
