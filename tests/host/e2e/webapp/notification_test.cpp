// Notifications from a package page reach the desktop: a session bus of the
// test's own with a notification service that writes down what it is asked
// to show, and the real Orvex.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "harness.h"

namespace orvex::e2e {
namespace {

class NotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

// Starts the bus, then the recorder, then Orvex, each needing the one before it, and checks both
// ends: the line the recorder prints and the caption the page sets in onshow.
TEST_F(NotificationTest, APackagePageShowsADesktopNotificationWithoutAsking) {
  // With --nofork the daemon stays this child, so its pid can be signalled at the end;
  // --print-address=1 writes the address to stdout, where ReadLine picks it up.
  Child bus({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"});
  const auto address = bus.ReadLine();
  ASSERT_TRUE(address.has_value()) << bus.Stderr();
  // Recorder and Orvex get the same address; on different buses the notification would not reach
  // the recorder.
  const std::map<std::string, std::string> env{{"DBUS_SESSION_BUS_ADDRESS", *address}};
  Child recorder({ORVEX_NOTIFICATION_RECORDER_EXE}, env);
  // Waiting for "ready" makes sure the notification service is answering before the page can ask
  // for it.
  ASSERT_EQ(recorder.ReadLine(), std::optional<std::string>("ready")) << recorder.Stderr();

  Sandbox box("notification");
  box.InstallHost();
  box.WriteFile("resource/preload.json",
                R"({"MainWindow": {"url": "./index.html", "Width": 300, "Height": 200}})");
  box.WriteFile("resource/index.html", R"PAGE(<!doctype html><script>
const n = new Notification("Build finished", {body: "All 12 tests passed"});
n.onshow = () => { document.title = "shown " + Notification.permission; };
n.onerror = () => { document.title = "failed"; };
</script>)PAGE");
  Child orvex({box.Program().string()}, env);
  EXPECT_EQ(recorder.ReadLine(),
            std::optional<std::string>("notify Build finished|All 12 tests passed"))
      << orvex.Stderr();
  const auto window = WaitForVisibleWindow(orvex.Pid());
  ASSERT_TRUE(window.has_value()) << orvex.Stderr();
  std::string caption;
  // "failed" ends the wait too, so an error event shows up in the comparison below without using
  // up the timeout.
  WaitUntil([&] {
    caption = WindowName(*window);
    return caption.rfind("shown", 0) == 0 || caption == "failed";
  });
  EXPECT_EQ(caption, "shown granted");
  // Orvex is stopped and waited for first, while its bus is still running.
  kill(orvex.Pid(), SIGTERM);
  orvex.WaitExit();
  kill(recorder.Pid(), SIGTERM);
  kill(bus.Pid(), SIGTERM);
}

}  // namespace
}  // namespace orvex::e2e
