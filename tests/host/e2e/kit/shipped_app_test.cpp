// The shipped web application in the real Orvex: its window with and
// without the publisher's server, the title strip's buttons, dragging, and
// the tools it runs for as long as it is open.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "harness.h"

namespace orvex::e2e {
namespace {

class ShippedAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

// A loopback port nobody listens on (the system picks it; it stays free
// until a test's own server takes it).
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool named = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(fd);
  return named ? ntohs(address.sin_port) : 0;
}

// The publisher's server: a folder served on a loopback port; its request
// log is its standard error.
std::unique_ptr<Child> ServePublisher(const fs::path& folder, int port) {
  auto server = std::make_unique<Child>(
      std::vector<std::string>{"/usr/bin/python3", "-u", "-m", "http.server", std::to_string(port),
                               "--bind", "127.0.0.1", "--directory", folder.string()});
  EXPECT_TRUE(server->ReadLine().has_value()) << server->Stderr();  // "Serving HTTP on ..."
  return server;
}

// The environment in which the desktop's default program for web
// addresses is a recorder that appends each address it is given to `log`.
std::map<std::string, std::string> RecordingBrowser(Sandbox& box, const fs::path& log) {
  box.WriteFile("record.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.string() + "'\n");
  fs::permissions(box.Root() / "record.sh", fs::perms::owner_all);
  box.WriteFile("data/applications/recorder.desktop",
                "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" +
                    (box.Root() / "record.sh").string() +
                    " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
  box.WriteFile("config/mimeapps.list",
                "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n"
                "x-scheme-handler/https=recorder.desktop\n");
  return {{"XDG_DATA_HOME", (box.Root() / "data").string()},
          {"XDG_CONFIG_HOME", (box.Root() / "config").string()},
          // The system's folders stay: WebKit's network process ends at once
          // without the GSettings schemas under /usr/share.
          {"XDG_DATA_DIRS", (box.Root() / "data").string() + ":/usr/local/share:/usr/share"}};
}

// The shipped application as loose files in the sandbox's resource folder,
// with the publisher's addresses and tools a test gives.
void InstallShippedApp(Sandbox& box, const std::string& publisher, const std::string& tools) {
  box.InstallHost();
  fs::copy(ORVEX_WEBAPP_STAGE_DIR, box.Resource(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  box.WriteFile("resource/preload.json", R"({"AppId": "org.orvex.ShippedAppTest",
 "MainWindow": {"url": "./web/index.html", "Title": "Test Co", "Width": 632, "Height": 392,
                "Center": true, "Transparent": true},
 "Publisher": )" + publisher + R"(, "Tools": )" +
                                             tools + "}");
}

std::string Publisher(int port) {
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  return R"({"Name": "Test Co", "Home": ")" + base + R"(/home.html", "Help": ")" + base +
         R"(/help?topic=start", "Service": ")" + base + R"(/service"})";
}

bool WaitForName(unsigned long window, const std::string& name) {
  return WaitUntil([&] { return WindowName(window) == name; });
}

// Children of `parent` running `program` (by their command's first word).
std::vector<pid_t> ChildrenRunning(pid_t parent, const std::string& program) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::istringstream stat(ReadFileBytes(entry.path() / "stat"));
    std::string pid, comm, state;
    pid_t ppid = 0;
    stat >> pid >> comm >> state >> ppid;
    if (ppid != parent || state == "Z") continue;
    const std::string cmdline = ReadFileBytes(entry.path() / "cmdline");
    if (cmdline.rfind(program, 0) == 0) found.push_back(std::stoi(name));
  }
  return found;
}

bool ProcessGone(pid_t pid) {
  const std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
  return stat.empty() || stat.find(") Z ") != std::string::npos;
}

void ClickAt(unsigned long window, int x, int y) {
  RunProgram({"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x),
              std::to_string(y), "click", "1"});
}

// Where the strip's parts are: the card sits 8 px inside the window (room
// for its shadow), the strip is its top 40 px, the buttons are 34 px wide
// with 2 px between them and 4 px before the card's right edge.
constexpr int kStripY = 8 + 20;
int ButtonX(int fromRight) { return 632 - 8 - 4 - 17 - fromRight * 36; }

TEST_F(ShippedAppTest, ThePackagedWindowAppearsAtOnceAndSaysItIsOfflineInTheSystemsLanguage) {
  const std::vector<std::pair<std::string, std::string>> languages = {
      {"en_US.UTF-8", "Orvex · offline"}, {"zh_CN.UTF-8", "Orvex · 离线"}};
  for (const auto& [lang, caption] : languages) {
    Sandbox box("shipped-package");
    box.InstallHost();
    fs::create_directories(box.Resource());
    fs::copy_file(ORVEX_WEBAPP_PACKAGE, box.Resource() / "app.pkg");
    // The shipped addresses cannot be reached from the test machine.
    Child orvex({box.Program().string()}, {{"LANG", lang}, {"LANGUAGE", ""}, {"LC_ALL", ""}});
    const auto window = WaitForVisibleWindow(orvex.Pid());
    ASSERT_TRUE(window) << orvex.Stderr();
    const auto geometry = WindowGeometry(*window);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, 632);
    EXPECT_EQ(geometry->height, 392);
    EXPECT_TRUE(WaitForName(*window, caption)) << lang << ": " << WindowName(*window);
    kill(orvex.Pid(), SIGTERM);
    orvex.WaitExit();
  }
}

TEST_F(ShippedAppTest, ThePublishersPageShowsInTheFrameWithoutTheBridgeAndComesBackWithItsServer) {
  Sandbox box("shipped-publisher");
  const int port = FreeLoopbackPort();
  InstallShippedApp(box, Publisher(port), "[]");
  // The publisher's page fetches a picture once it is shown, so the server's
  // log tells that the frame really holds it.
  // It also says whether it got the bridge: an origin the product does not
  // list must not.
  box.WriteFile("publisher/home.html",
                "<!doctype html><title>home</title><h1>Publisher</h1><img src='shown.svg'>"
                "<script>fetch('bridge-' + typeof SYS + '.txt');</script>");
  box.WriteFile("publisher/shown.svg",
                "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>");

  Child orvex({box.Program().string()}, {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ""}});
  const auto window = WaitForVisibleWindow(orvex.Pid());
  ASSERT_TRUE(window) << orvex.Stderr();
  ASSERT_TRUE(WaitForName(*window, "Test Co · offline")) << WindowName(*window);

  // The network returns: the page tries again by itself.
  auto server = ServePublisher(box.Root() / "publisher", port);
  EXPECT_TRUE(WaitForName(*window, "Test Co")) << WindowName(*window);
  EXPECT_TRUE(WaitUntil([&] { return server->StderrContains("GET /shown.svg"); }))
      << server->Stderr();
  EXPECT_TRUE(WaitUntil([&] { return server->StderrContains("GET /bridge-"); }));
  EXPECT_TRUE(server->StderrContains("GET /bridge-undefined.txt")) << server->Stderr();
  kill(orvex.Pid(), SIGTERM);
  orvex.WaitExit();
}

TEST_F(ShippedAppTest, TheStripDragsMinimisesOpensHelpAndServiceAndCloseEndsTheTools) {
  Sandbox box("shipped-strip");
  const int port = FreeLoopbackPort();
  InstallShippedApp(box, Publisher(port), R"(["/bin/sleep 301", "/bin/sleep 302"])");
  box.WriteFile("publisher/home.html", "<!doctype html><title>home</title><p>Publisher</p>");
  auto server = ServePublisher(box.Root() / "publisher", port);
  const fs::path opened = box.Root() / "browser-was-given.txt";
  auto env = RecordingBrowser(box, opened);
  env["LANG"] = "en_US.UTF-8";
  Child orvex({box.Program().string()}, env);
  const auto window = WaitForVisibleWindow(orvex.Pid());
  ASSERT_TRUE(window) << orvex.Stderr();
  ASSERT_TRUE(WaitForName(*window, "Test Co")) << WindowName(*window);
  ASSERT_TRUE(WaitUntil([&] { return ChildrenRunning(orvex.Pid(), "/bin/sleep").size() == 2; }))
      << orvex.Stderr();
  const std::vector<pid_t> tools = ChildrenRunning(orvex.Pid(), "/bin/sleep");

  // Dragging the strip moves the window with the mouse.
  const auto before = WindowGeometry(*window);
  ASSERT_TRUE(before);
  const int x = before->left + 200, y = before->top + kStripY;
  RunProgram({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
  RunProgram({"xdotool", "mousedown", "1"});
  // The move starts from wherever the pointer is when the page's bridge
  // call arrives, which a busy machine may delay: the pointer keeps moving
  // until the window follows, then the window must keep its place under it.
  int step = 0;
  const auto moveTo = [&](int s) {
    step = s;
    RunProgram(
        {"xdotool", "mousemove", std::to_string(x + step * 12), std::to_string(y + step * 8)});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  bool moving = false;
  for (int i = 0; i < 200 && !moving; ++i) {
    moveTo(1 + i % 5);
    const auto g = WindowGeometry(*window);
    moving = g && g->left != before->left;
  }
  ASSERT_TRUE(moving) << orvex.Stderr();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int followedFrom = step;
  const auto following = WindowGeometry(*window);
  ASSERT_TRUE(following);
  moveTo(10);
  RunProgram({"xdotool", "mouseup", "1"});
  EXPECT_TRUE(WaitUntil([&] {
    const auto g = WindowGeometry(*window);
    return g && g->left == following->left + (10 - followedFrom) * 12 &&
           g->top == following->top + (10 - followedFrom) * 8;
  })) << orvex.Stderr();
  EXPECT_GT(WindowGeometry(*window)->left, before->left);

  // Help and service open the configured addresses in the user's browser.
  ClickAt(*window, ButtonX(3), kStripY);
  ClickAt(*window, ButtonX(2), kStripY);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const std::string expected = base + "/help?topic=start\n" + base + "/service\n";
  EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(opened) == expected; }))
      << ReadFileBytes(opened);

  // Minimise.
  ClickAt(*window, ButtonX(1), kStripY);
  EXPECT_TRUE(WaitUntil([&] {
    return WindowProperty(*window, "_NET_WM_STATE").find("_NET_WM_STATE_HIDDEN") !=
           std::string::npos;
  })) << WindowProperty(*window, "_NET_WM_STATE");

  // Back, then close: every tool ends, then the program.
  Activate(*window);
  ASSERT_TRUE(WaitUntil([&] { return IsViewable(*window); }));
  ClickAt(*window, ButtonX(0), kStripY);
  EXPECT_EQ(orvex.WaitExit(), std::optional<int>(0)) << orvex.Stderr();
  for (pid_t tool : tools)
    EXPECT_TRUE(WaitUntil([&] { return ProcessGone(tool); })) << "tool " << tool << " still runs";
}

}  // namespace
}  // namespace orvex::e2e
