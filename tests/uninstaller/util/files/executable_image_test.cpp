/*
 * Checks where an executable's own data ends and which version its package note carries. The
 * portable-executable cases are built byte by byte in memory, while the ELF cases are copies of
 * the running test program made with objcopy, optionally with an extra section. Both kinds are
 * written into a sandbox and read back through GetImageDataSize, GetFileVersion or ElfImageEnd.
 * Unreadable input is expected to answer -1, an empty version or no value. The final case reads a
 * file whose length changes during the read.
 */
#include "uninstaller/util/files/executable_image.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/uninstaller/util/sandbox.h"

using namespace orvex::util;

namespace {

// Stores the value lowest byte first, as both image formats here expect: 0x200 becomes 00 02 00
// 00. The string must already reach at + 4.
void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}
void Put16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// A minimal portable-executable header set: DOS header pointing at the
// signature, file header with the section count, file alignment, and the
// section table with raw data sizes.
std::string SyntheticPe(uint32_t header, uint32_t alignment, std::vector<uint32_t> raw_sizes) {
  // 248 is the 4-byte signature, the 20-byte file header and a 224-byte optional header; each
  // section header adds 40. From the signature, the section count is at 6 and the file alignment
  // at 24 + 36 = 60. The raw size is 16 bytes into each section header.
  std::string bytes(header + 248 + 40 * raw_sizes.size(), '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  Put32(bytes, 0x3C, header);
  memcpy(&bytes[header], "PE\0\0", 4);
  Put16(bytes, header + 6, static_cast<uint16_t>(raw_sizes.size()));
  Put32(bytes, header + 60, alignment);
  for (size_t i = 0; i < raw_sizes.size(); ++i)
    Put32(bytes, header + 248 + 40 * i + 16, raw_sizes[i]);
  return bytes;
}

// The expected end is the end of the section table, rounded up to the file alignment, plus every
// raw size. In the first case the table ends at 0x80 + 248 + 80 = 0x1C8, which rounds up to 0x200,
// and the 5000 appended bytes do not count. In the second, 0x100 + 248 + 40 = 0x220 is already a
// multiple of 8. Alignment zero means no rounding.
TEST(ImageDataSize, PortableExecutableRule) {
  Sandbox box;
  const struct {
    const char* what;
    std::string bytes;
    int64_t expected;
  } cases[] = {
      {"aligned", SyntheticPe(0x80, 0x200, {0x400, 0x123}) + std::string(5000, 'A'),
       0x200 + 0x400 + 0x123},
      {"headers already aligned", SyntheticPe(0x100, 0x8, {0x10}), 0x100 + 248 + 40 + 0x10},
      {"alignment zero", SyntheticPe(0x80, 0, {0x400, 0x123}), 0x80 + 248 + 80 + 0x400 + 0x123},
      {"no sections", SyntheticPe(0x40, 0x200, {}), 0x200},
      {"wrong signature",
       [] {
         std::string b = SyntheticPe(0x80, 0x200, {1});
         // Offset 0x81 is the E of the PE signature.
         b[0x81] = 'X';
         return b;
       }(),
       -1},
      {"header offset outside",
       [] {
         std::string b = SyntheticPe(0x80, 0x200, {1});
         Put32(b, 0x3C, 0x7FFFFFF0);
         return b;
       }(),
       -1},
      {"section table cut off", SyntheticPe(0x80, 0x200, {1, 2}).substr(0, 0x80 + 248 + 50), -1},
      {"too short", std::string("MZ"), -1},
      {"empty", std::string(), -1},
  };
  for (const auto& c : cases) {
    box.File("image.bin", c.bytes);
    EXPECT_EQ(GetImageDataSize(WidePath(box, "image.bin")), c.expected) << c.what;
  }
  EXPECT_EQ(GetImageDataSize(WidePath(box, "missing")), -1);
}

// Builds real ELF files from this test program with binutils' objcopy.
class ElfImages : public ::testing::Test {
 protected:
  // Returns the path of the new file, or an empty string when objcopy fails, which callers should
  // assert on. The process id is spelled out because /proc/self would name the program that opens
  // it, objcopy, instead of this test.
  std::string Objcopy(const std::string& name, const std::string& extra) {
    const std::string out = box_.Path(name);
    const std::string command = "objcopy " + extra + " /proc/" + std::to_string(getpid()) +
                                "/exe '" + out + "' 2>/dev/null";
    return std::system(command.c_str()) == 0 ? out : "";
  }
  // The content goes into the section unchanged, so a test may pass a proper note, bare JSON or
  // plain garbage.
  std::string WithSection(const std::string& name, const std::string& content) {
    const std::string section = box_.File(name + ".section", content);
    return Objcopy(name, "--add-section .note.package='" + section + "'");
  }
  Sandbox box_;
};

// A freedesktop package-metadata note: owner "FDO", type 0xcafe1a7e, JSON
// text with its NUL, each part padded to four bytes.
std::string PackageNote(const std::string& json) {
  // The NUL counts towards the length stored in the header but the padding does not. For
  // {"name":"x"}, 12 characters, the header says 13 and the text takes 16 bytes, so a following
  // note starts on a four-byte boundary.
  std::string desc = json + '\0';
  while (desc.size() % 4) desc += '\0';
  std::string note(12, '\0');
  Put32(note, 0, 4);
  Put32(note, 4, static_cast<uint32_t>(json.size() + 1));
  Put32(note, 8, 0xcafe1a7e);
  // The explicit length 4 keeps the owner's closing NUL, which a plain literal would lose.
  return note + std::string("FDO\0", 4) + desc;
}

TEST_F(ElfImages, VersionComesFromThePackageNote) {
  const std::string with_note =
      WithSection("noted", PackageNote(R"({"type":"deb","name":"orvex","version":"2.4.1.7"})"));
  ASSERT_FALSE(with_note.empty()) << "objcopy failed";
  EXPECT_EQ(GetFileVersion(Utf8ToWide(with_note)), L"2.4.1.7");

  // JSON without a note header around it is accepted as well.
  const std::string bare_json = WithSection("bare", R"({"version":"1.0.3"})");
  EXPECT_EQ(GetFileVersion(Utf8ToWide(bare_json)), L"1.0.3");

  // The first note has no version, so the reader must step over it, padding included, to reach the
  // second.
  const std::string two_notes =
      WithSection("two", PackageNote(R"({"name":"x"})") + PackageNote(R"({"version":"3.1"})"));
  EXPECT_EQ(GetFileVersion(Utf8ToWide(two_notes)), L"3.1");

  // A version that is a number instead of a string counts as none.
  const std::string numeric = WithSection("numeric", PackageNote(R"({"version":3})"));
  EXPECT_EQ(GetFileVersion(Utf8ToWide(numeric)), L"");
  const std::string garbage = WithSection("garbage", "not json at all");
  EXPECT_EQ(GetFileVersion(Utf8ToWide(garbage)), L"");

  const std::string plain = Objcopy("plain", "");
  EXPECT_EQ(GetFileVersion(Utf8ToWide(plain)), L"");
  EXPECT_EQ(GetFileVersion(WidePath(box_, "missing")), L"");
  EXPECT_EQ(GetFileVersion(Utf8ToWide(box_.File("text.txt", "hello"))), L"");
}

TEST_F(ElfImages, ImageEndIsWhereAppendedDataBegins) {
  const std::string elf = Objcopy("program", "");
  ASSERT_FALSE(elf.empty());
  const auto size = static_cast<int64_t>(std::filesystem::file_size(elf));
  EXPECT_EQ(GetImageDataSize(Utf8ToWide(elf)), size);

  // Data appended after the image does not move its end.
  { std::ofstream(elf, std::ios::binary | std::ios::app) << std::string(4096, 'P'); }
  EXPECT_EQ(GetImageDataSize(Utf8ToWide(elf)), size);

  // Without the section header table the end is the last segment's file end.
  const std::string bytes = orvex::testing::ReadFileBytes(elf);
  const auto image = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(ElfImageEnd(image));
  std::string no_sections = bytes;
  memset(&no_sections[0x28], 0, 8);  // e_shoff of a 64-bit image
  const auto cut =
      ElfImageEnd(std::span(reinterpret_cast<const uint8_t*>(no_sections.data()), bytes.size()));
  ASSERT_TRUE(cut);
  // The copy keeps data behind its last segment, at least the section header table, so the end
  // found from segments alone comes earlier.
  EXPECT_LT(*cut, size);
  EXPECT_GT(*cut, 0);
  // Twenty bytes cannot hold the 64-byte ELF header, so there is no answer.
  EXPECT_FALSE(ElfImageEnd(image.subspan(0, 20)));
}

TEST_F(ElfImages, NestingPastTheJsonReadersLimitAnswersEmpty) {
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  const std::string noted = WithSection("deep", PackageNote(deep));
  ASSERT_FALSE(noted.empty()) << "objcopy failed";
  // Starts non-empty so that the check below proves the call returned and assigned its result.
  std::wstring version = L"x";
  EXPECT_NO_THROW(version = GetFileVersion(Utf8ToWide(noted)));
  EXPECT_EQ(version, L"");
}

// An image whose header sends the reader far into the file, while another
// thread keeps cutting the file short and growing it again.
void ReadWhileTheFileShrinks(const std::string& path) {
  // The header has to be read before the open below, which truncates the file. Meant for a child
  // process: it leaves through exit, with 2 for a failed setup step and 0 once all reads are over.
  std::string header = orvex::testing::ReadFileBytes(path).substr(0, 64);
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) std::exit(2);
  constexpr uint64_t kFar = uint64_t{64} << 20;
  for (int i = 0; i < 8; ++i) header[0x20 + i] = static_cast<char>(kFar >> (8 * i));  // e_phoff
  if (pwrite(fd, header.data(), header.size(), 0) != 64) std::exit(2);
  std::atomic<bool> stop{false};
  // The length swings between 64 MiB + 4096, where the program header offset lies inside the file,
  // and 4096, where it lies far outside. A reader that checked the size and then touched mapped
  // memory could be hit by SIGBUS in between.
  std::thread cutter([&] {
    while (!stop) {
      if (ftruncate(fd, kFar + 4096) != 0 || ftruncate(fd, 4096) != 0) std::exit(2);
    }
  });
  // The results are ignored because they depend on timing; getting through all the reads is what
  // counts.
  for (int i = 0; i < 3000; ++i) GetImageDataSize(Utf8ToWide(path));
  // Must come before the join, or the cutter would loop forever.
  stop = true;
  cutter.join();
  std::exit(0);
}

TEST_F(ElfImages, AFileThatShrinksWhileItIsReadDoesNotFault) {
  const std::string elf = Objcopy("shrinking", "--strip-all");
  ASSERT_FALSE(elf.empty());
  // The reads run in a child process, so a fatal signal there fails this test instead of ending
  // the whole test program.
  EXPECT_EXIT(ReadWhileTheFileShrinks(elf), ::testing::ExitedWithCode(0), "");
}

}  // namespace
