/*
 * Checks which files a set of served folders hands out, using real files and links in a sandbox.
 * The set is built from a resource folder and a list of further folders, and Resolve answers with
 * the real path of a file inside one of them, or with nothing. Since the decision rests on the
 * real path, links and ".." segments are judged by where they lead, not by how the request is
 * spelt.
 */
#include "host/core/browser/served_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/sandbox.h"

namespace orvex {
namespace {
namespace fs = std::filesystem;

TEST(ServedFolders, ServesOnlyInsideTheResourceAndNamedFolders) {
  testing::Sandbox sandbox;
  // The expected paths are compared with resolved ones, so the sandbox path must itself be free of
  // links; a linked temporary folder would otherwise fail the rows that serve a file.
  const fs::path root = fs::canonical(sandbox.Root());
  for (const char* folder :
       {"bin/resource/web", "bin/media", "bin/resource-other", "shared", "outside", "bin/unnamed"})
    fs::create_directories(root / folder);
  for (const char* file : {"bin/resource/web/a.html", "bin/media/m.mp4", "bin/resource-other/x",
                           "shared/s.txt", "outside/secret.txt", "bin/unnamed/u.txt"})
    std::ofstream(root / file) << file;
  fs::create_symlink(root / "outside/secret.txt", root / "bin/resource/web/link.txt");
  fs::create_symlink(root / "outside", root / "bin/resource/escape");
  fs::create_symlink(root / "bin/media/m.mp4", root / "bin/resource/web/inside-link.mp4");

  // Relative names start at the resource folder, so "../media" means bin/media.
  const ServedFolders folders((root / "bin/resource/").string(),
                              {"../media", (root / "shared").string(), "", "missing"});
  struct Case {
    const char* asked;   // relative to the sandbox
    const char* served;  // the real path served, relative; nullptr: refused
  };
  const Case cases[] = {
      {"bin/resource/web/a.html", "bin/resource/web/a.html"},
      {"bin/resource/web/../web/a.html", "bin/resource/web/a.html"},
      {"bin/media/m.mp4", "bin/media/m.mp4"},                   // relative to resource
      {"shared/s.txt", "shared/s.txt"},                         // absolute
      {"bin/resource/web/inside-link.mp4", "bin/media/m.mp4"},  // link to a served folder
      {"outside/secret.txt", nullptr},                          // no folder holds it
      {"bin/resource/web/link.txt", nullptr},                   // a link leading out
      {"bin/resource/escape/secret.txt", nullptr},              // a folder link leading out
      {"bin/resource/../outside/secret.txt", nullptr},          // dot segments leading out
      {"bin/resource-other/x", nullptr},                        // a name sharing the prefix
      {"bin/unnamed/u.txt", nullptr},                           // a folder not named
      {"bin/resource/web/missing.html", nullptr},
  };
  for (const auto& c : cases) {
    const auto served = folders.Resolve((root / c.asked).string());
    if (c.served == nullptr) {
      EXPECT_FALSE(served) << c.asked << " -> " << served.value_or("");
    } else {
      // The placeholder makes a wrong refusal show as a readable mismatch instead of reading an
      // empty optional.
      EXPECT_EQ(served.value_or("<refused>"), (root / c.served).string()) << c.asked;
    }
  }
  EXPECT_FALSE(folders.Resolve("/etc/passwd"));
  EXPECT_FALSE(folders.Resolve("/proc/self/environ"));
  // Of five folders given, the resource folder, media and shared remain.
  EXPECT_EQ(folders.Roots().size(), 3u) << "the empty and the missing folder serve nothing";
}

}  // namespace
}  // namespace orvex
