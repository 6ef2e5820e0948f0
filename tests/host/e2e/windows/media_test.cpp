// Audio and video from the package and from loose files: the real Orvex
// plays real WebM, Ogg and WAV files (made here with GStreamer's encoders)
// through its media endpoint, seeks in each, and the page keeps seeing its
// own orvex: address.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "harness.h"
#include "test_media.h"

namespace orvex::e2e {
namespace {

class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

constexpr char kPreload[] =
    R"({"MainWindow": {"url": "./web/index.html", "Width": 400, "Height": 300}})";

std::string ExpectedFindings() {
  std::string expected = "media";
  for (const auto& f : TestMediaFiles()) expected += " " + f.name + ":ok";
  return expected;
}

std::string FindingsOf(Sandbox& box, const std::map<std::string, std::string>& env) {
  Child orvex({box.Program().string()}, env);
  const auto window = WaitForVisibleWindow(orvex.Pid());
  if (!window) return "no window: " + orvex.Stderr();
  std::string caption;
  WaitUntil(
      [&] {
        caption = WindowName(*window);
        return caption.rfind("media ", 0) == 0;
      },
      std::chrono::seconds(90));
  RunProgram({"wmctrl", "-i", "-c", std::to_string(*window)});
  orvex.WaitExit();
  return caption + (caption == ExpectedFindings() ? "" : "\n" + orvex.Stderr());
}

TEST_F(MediaTest, PlaysAndSeeksFromLooseFilesAndFromThePackage) {
  struct Case {
    const char* name;
    bool packaged;
    std::map<std::string, std::string> env;
  };
  // A proxy named in the environment (here one that does not exist) must
  // not see the endpoint's requests: they stay on the loopback address.
  const Case cases[] = {
      {"media-loose", false, {}},
      {"media-package", true, {}},
      {"media-proxy",
       true,
       {{"http_proxy", "http://127.0.0.1:9"}, {"HTTP_PROXY", "http://127.0.0.1:9"}}},
  };
  // The host names a GStreamer registry of its own in the user's cache, so
  // other GStreamer programs never make it rebuild theirs or ours.
  testing::Sandbox cache;
  for (const auto& [name, packaged, caseEnv] : cases) {
    SCOPED_TRACE(name);
    auto env = caseEnv;
    env["XDG_CACHE_HOME"] = cache.Root().string();
    Sandbox box(name);
    box.InstallHost();
    // The application's folder, loose or packed into app.pkg.
    const fs::path app = packaged ? box.Root() / "app" : box.Resource();
    std::string error;
    ASSERT_TRUE(MakeTestMedia(app / "web", &error)) << error;
    box.WriteFile(fs::relative(app, box.Root()) / "preload.json", kPreload);
    box.WriteFile(fs::relative(app, box.Root()) / "web/index.html", MediaProbePage(""));
    if (packaged) {
      const RunResult packed = RunProgram(
          {ORVEX_PACK_EXE, "build", app.string(), (box.Resource() / "app.pkg").string()});
      ASSERT_EQ(packed.exitCode, 0) << packed.out;
    }
    EXPECT_EQ(FindingsOf(box, env), ExpectedFindings());
    EXPECT_TRUE(fs::is_regular_file(cache.Root() / "orvex/gstreamer-1.0/registry.bin"));
  }
}

}  // namespace
}  // namespace orvex::e2e
