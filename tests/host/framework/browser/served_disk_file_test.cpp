// Disk files as the package scheme serves them, with a real file that is cut
// short while it is being served: the process must live on and the answer
// must end with the bytes that are still there.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/framework/browser/package_scheme.h"
#include "tests/support/sandbox.h"

namespace orvex {
namespace {

constexpr std::size_t kMiB = 1 << 20;

class ServedDiskFileTest : public ::testing::Test {
 protected:
  void SetUp() override { path_ = (sandbox_ / "media.bin").string(); }

  // A file whose every byte says where it is, so a served part can be checked.
  void WriteFile(std::size_t size) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7 + i / 4096));
  }
  static bool IsPartAt(const std::string& bytes, std::size_t offset) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] != static_cast<char>((offset + i) * 7 + (offset + i) / 4096)) return false;
    return true;
  }
  // Reads `count` bytes from the stream, or to its end when it ends sooner.
  static std::string Read(GInputStream* stream, std::size_t count) {
    std::string bytes(count, '\0');
    gsize got = 0;
    GError* error = nullptr;
    EXPECT_TRUE(g_input_stream_read_all(stream, bytes.data(), count, &got, nullptr, &error));
    if (error) g_error_free(error);
    bytes.resize(got);
    return bytes;
  }

  testing::Sandbox sandbox_;
  std::string path_;
};

TEST_F(ServedDiskFileTest, AFileCutShortWhileServedEndsTheAnswerEarly) {
  struct Case {
    const char* name;
    std::uint64_t offset, length;  // the part asked for
    std::size_t readBeforeCut;     // bytes WebKit took before the file was cut
    std::size_t cutTo;             // the file's size afterwards
    std::size_t expected;          // bytes served in all
  } cases[] = {
      {"whole file, cut after the first chunk", 0, 8 * kMiB, 64 * 1024, 3 * kMiB, 3 * kMiB},
      {"whole file, cut before any read", 0, 8 * kMiB, 0, kMiB + 5, kMiB + 5},
      {"whole file, emptied", 0, 8 * kMiB, 4096, 0, 4096},
      {"range inside what is left", 2 * kMiB, kMiB, 0, 4 * kMiB, kMiB},
      {"range across the new end", 2 * kMiB, 4 * kMiB, 1000, 3 * kMiB, kMiB},
      {"range wholly past the new end", 5 * kMiB, 2 * kMiB, 0, kMiB, 0},
  };
  for (const Case& c : cases) {
    WriteFile(8 * kMiB);
    const auto file = ServedDiskFile::Open(path_);
    ASSERT_NE(file, nullptr) << c.name;
    EXPECT_EQ(file->Size(), 8 * kMiB) << c.name;
    const GObjectPtr<GInputStream> stream = file->Stream(c.offset, c.length);
    std::string served = Read(stream.get(), c.readBeforeCut);
    ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(c.cutTo)), 0) << c.name;
    served += Read(stream.get(), c.length);
    EXPECT_EQ(served.size(), c.expected) << c.name;
    EXPECT_TRUE(IsPartAt(served, c.offset)) << c.name;
  }
}

TEST_F(ServedDiskFileTest, OnlyRegularFilesAreServed) {
  WriteFile(10);
  EXPECT_NE(ServedDiskFile::Open(path_), nullptr);
  EXPECT_EQ(ServedDiskFile::Open((sandbox_ / "missing.bin").string()), nullptr);
  EXPECT_EQ(ServedDiskFile::Open(sandbox_.Root().string()), nullptr);
  const std::string pipe = (sandbox_ / "pipe").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(ServedDiskFile::Open(pipe), nullptr);  // and the opening does not wait for a writer
}

TEST_F(ServedDiskFileTest, HeadAndStreamsReadTheSameFileIndependently) {
  WriteFile(3 * 4096 + 17);
  const auto file = ServedDiskFile::Open(path_);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Head(100).size(), 100u);
  EXPECT_EQ(file->Head(1 << 20).size(), 3 * 4096 + 17u);
  EXPECT_TRUE(IsPartAt(file->Head(4096), 0));
  // Streams outlive the file object that made them and keep their own place.
  GObjectPtr<GInputStream> a = file->Stream(0, 5000);
  GObjectPtr<GInputStream> b = file->Stream(4096, 100000);
  EXPECT_TRUE(IsPartAt(Read(a.get(), 10), 0));
  const std::string fromB = Read(b.get(), 100000);
  EXPECT_EQ(fromB.size(), 2 * 4096 + 17u);
  EXPECT_TRUE(IsPartAt(fromB, 4096));
  const std::string restOfA = Read(a.get(), 100000);
  EXPECT_EQ(restOfA.size(), 4990u);
  EXPECT_TRUE(IsPartAt(restOfA, 10));
}

}  // namespace
}  // namespace orvex
