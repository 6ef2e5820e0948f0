// Each application keeps its stored data apart: two products that ship the
// program under the same name, each with its own "AppId", do not see each
// other's local storage, and each finds its own again at the next start.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "harness.h"

namespace orvex::e2e {
namespace {

class AppDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display";
  }
};

// Installs a product whose page stores its name once and shows what it found.
void InstallProduct(Sandbox& box, const std::string& name, const std::string& appIdMember) {
  box.InstallHost();
  box.WriteFile("resource/preload.json", R"({"MainWindow": {"url": "./index.html", "Width": 300,
      "Height": 200})" + appIdMember + "}");
  box.WriteFile("resource/index.html", R"(<!doctype html><script>
const before = localStorage.getItem("who");
if (!before) localStorage.setItem("who", ")" +
                                           name + R"(");
document.title = "stored " + (before || "none");
</script>)");
}

// Some file under `folder` holds `value` as local storage keeps values
// (UTF-16).
bool StoredOnDisk(const fs::path& folder, const std::string& value) {
  std::string utf16;
  for (const char c : value) utf16 += {c, '\0'};
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && ReadFileBytes(it->path()).find(utf16) != std::string::npos)
      return true;
  }
  return false;
}

// Runs the product until its page has looked (and what it stored is on the
// disk), and answers what it found.
std::string RunProduct(Sandbox& box, const fs::path& dataHome, const std::string& name) {
  Child orvex({box.Program().string()}, {{"XDG_DATA_HOME", dataHome.string()},
                                         {"XDG_CACHE_HOME", (dataHome / "cache").string()}});
  const auto window = WaitForVisibleWindow(orvex.Pid());
  if (!window) return "no window: " + orvex.Stderr();
  std::string caption;
  WaitUntil([&] {
    caption = WindowName(*window);
    return caption.rfind("stored", 0) == 0;
  });
  // Local storage reaches the disk a moment after it is written.
  if (caption == "stored none") {
    EXPECT_TRUE(WaitUntil([&] { return StoredOnDisk(dataHome, name); })) << name;
  }
  RunProgram({"wmctrl", "-i", "-c", std::to_string(*window)});
  orvex.WaitExit();
  return caption.rfind("stored", 0) == 0 ? caption : caption + "; " + orvex.Stderr();
}

TEST_F(AppDataTest, ProductsWithTheirOwnIdsKeepTheirOwnStorage) {
  Sandbox notes("app-notes"), tasks("app-tasks"), plain("app-plain");
  const fs::path dataHome = notes.Root() / "shared-data-home";
  fs::create_directories(dataHome);
  InstallProduct(notes, "notes", R"(, "AppId": "com.example.Notes")");
  InstallProduct(tasks, "tasks", R"(, "AppId": "com.example.Tasks")");
  InstallProduct(plain, "plain", "");

  EXPECT_EQ(RunProduct(notes, dataHome, "notes"), "stored none");
  EXPECT_EQ(RunProduct(tasks, dataHome, "tasks"), "stored none");
  EXPECT_EQ(RunProduct(plain, dataHome, "plain"), "stored none");
  EXPECT_EQ(RunProduct(notes, dataHome, "notes"), "stored notes");
  EXPECT_EQ(RunProduct(tasks, dataHome, "tasks"), "stored tasks");
  // Without an id the data stays where it always was, named after the program.
  EXPECT_EQ(RunProduct(plain, dataHome, "plain"), "stored plain");
  EXPECT_TRUE(fs::is_directory(dataHome / "com.example.Notes"));
  EXPECT_TRUE(fs::is_directory(dataHome / "com.example.Tasks"));
  EXPECT_TRUE(fs::is_directory(dataHome / "Orvex"));
}

}  // namespace
}  // namespace orvex::e2e
