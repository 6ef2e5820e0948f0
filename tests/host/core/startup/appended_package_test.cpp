/*
 * Works out from an executable's headers where its own image ends, and so where a package appended
 * to it begins. PE images are built from chosen sizes and ELF images field by field; they go to
 * the image-end functions and to AppendedDataOffset, which answers only when the file continues
 * past that end. FindAppendedPackage is tested last on real files: it gives a copy of the bytes
 * after the image, null when there are none, and an exception when the file is missing. An
 * ElfImage must have its headers written before WithSize takes a copy.
 */
#include "host/core/startup/appended_package.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <system_error>

#include "tests/host/core/package/test_support.h"
#include "tests/host/core/startup/executable_images.h"

namespace orvex {
namespace {

using test::Bytes;
using test::MakePeImage;
using test::PeSizes;

TEST(PeRule, ImageEndAndAppendedBytes) {
  // An empty imageEnd means the headers were refused. An empty appendedAt can also mean that the
  // headers are good but nothing follows the image.
  struct Case {
    const char* name;
    PeSizes sizes;
    std::size_t fileSize;
    std::optional<std::uint64_t> imageEnd;  // ExecutableImageEnd
    std::optional<std::uint64_t> appendedAt;
  };
  const PeSizes plain;  // ends at 0x400 + 0x1000 + 0x600 = 0x1A00
  // The uninitialized size moves the end to 0x1A00 + 0x200 = 0x1C00, past the 0x1B00 bytes of the
  // file, so the 0x100 extra bytes do not count as appended. In the wrapping row 0xFFFFFF00 +
  // 0x200 leaves 0x100 in 32 bits, which lies inside the 0x400-byte file and is accepted.
  const std::vector<Case> cases = {
      {"nothing appended", plain, 0x1A00, 0x1A00, std::nullopt},
      {"appended bytes", plain, 0x1A00 + 300, 0x1A00, 0x1A00},
      {"one byte appended", plain, 0x1A01, 0x1A00, 0x1A00},
      {"PE32+", {0x20B, 0x400, 0x1000, 0x600, 0}, 0x1A00 + 10, 0x1A00, 0x1A00},
      {"ROM magic 0x107",
       {0x107, 0x400, 0x1000, 0x600, 0},
       0x1A00 + 300,
       std::nullopt,
       std::nullopt},
      {"unknown magic", {0x10C, 0x400, 0x1000, 0x600, 0}, 0x1A00 + 300, std::nullopt, std::nullopt},
      // Uninitialized data occupies no file bytes, yet the rule counts it.
      {"uninitialized data counted",
       {0x10B, 0x400, 0x1000, 0x600, 0x200},
       0x1A00 + 0x100,
       0x1C00,
       std::nullopt},
      // The sum wraps at 32 bits.
      {"wrapping sum", {0x10B, 0xFFFFFF00, 0x200, 0, 0}, 0x400, 0x100, 0x100},
      {"image longer than file", plain, 0x1000, 0x1A00, std::nullopt},
  };
  for (const auto& c : cases) {
    const Bytes image = MakePeImage(c.sizes, c.fileSize);
    // The end comes from the headers alone and may lie beyond the file, as in the last row; the
    // comparison with the file's size is left to AppendedDataOffset.
    EXPECT_EQ(ExecutableImageEnd(image), c.imageEnd) << c.name;
    EXPECT_EQ(AppendedDataOffset(image), c.appendedAt) << c.name;
  }
}

TEST(PeRule, RefusesWhatIsNotAPeImage) {
  // Each check starts from a fresh good image and breaks one thing, so a refusal has a single
  // cause.
  Bytes image = MakePeImage({}, 0x2000);
  image[0x81] = 'X';  // "PX\0\0"
  EXPECT_EQ(PeImageEnd(image), std::nullopt);
  image = MakePeImage({}, 0x2000);
  image[0x83] = 1;  // "PE\0\1"
  EXPECT_EQ(PeImageEnd(image), std::nullopt);
  image = MakePeImage({}, 0x2000);
  // So close to the 32-bit limit, adding a header field's offset in 32 bits would wrap round to a
  // small number and seem to lie inside the file.
  test::PutLittle(image, 0x3C, 0xFFFFFFF0, 4);  // header offset beyond the file
  EXPECT_EQ(PeImageEnd(image), std::nullopt);
  EXPECT_EQ(PeImageEnd(MakePeImage({}, 0xD0)), std::nullopt) << "header cut short";
  // These 62 zero bytes end halfway through the four-byte header offset at 0x3C, so it cannot be
  // read whole.
  EXPECT_EQ(PeImageEnd(Bytes(0x3E, 0)), std::nullopt);
  EXPECT_EQ(AppendedDataOffset(Bytes{}), std::nullopt);
}

// Writes ELF fields in either byte order and class.
class ElfImage {
 public:
  // Starts with a bare file header: 0x40 bytes for the 64-bit class, 0x34 for the 32-bit one.
  // Fields not set here stay zero, which means no program or section table until the methods below
  // write one.
  ElfImage(bool wide, bool bigEndian)
      : FWide(wide), FBig(bigEndian), FBytes(wide ? 0x40 : 0x34, 0) {
    FBytes[0] = 0x7F, FBytes[1] = 'E', FBytes[2] = 'L', FBytes[3] = 'F';
    FBytes[4] = wide ? 2 : 1;
    FBytes[5] = bigEndian ? 2 : 1;
    FBytes[6] = 1;
    Put(wide ? 0x34 : 0x28, wide ? 0x40 : 0x34, 2);  // e_ehsize
  }
  // The entry sizes fixed by the ELF format for each class; they serve both as the header field
  // and as the step between entries.
  std::uint64_t PhSize() const { return FWide ? 56 : 32; }
  std::uint64_t ShSize() const { return FWide ? 64 : 40; }

  // Each pair is a segment's offset in the file and its size there. The table itself goes at the
  // given offset, and the file header is updated to point to it.
  void ProgramHeaders(std::uint64_t offset,
                      const std::vector<std::pair<std::uint64_t, std::uint64_t>>& segments) {
    Put(FWide ? 0x20 : 0x1C, offset, Word());
    Put(FWide ? 0x36 : 0x2A, PhSize(), 2);
    Put(FWide ? 0x38 : 0x2C, segments.size(), 2);
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const std::uint64_t at = offset + i * PhSize();
      Put(at, 1, 4);  // PT_LOAD
      // The offset stands at 8 in the 64-bit entry and not at 4, because that class puts the flags
      // right after the type.
      Put(at + (FWide ? 8 : 4), segments[i].first, Word());
      Put(at + (FWide ? 32 : 16), segments[i].second, Word());
    }
  }
  struct Section {
    std::uint32_t Type;
    std::uint64_t Offset, Size;
  };
  void SectionHeaders(std::uint64_t offset, const std::vector<Section>& sections,
                      bool extendedCount = false) {
    Put(FWide ? 0x28 : 0x20, offset, Word());
    Put(FWide ? 0x3A : 0x2E, ShSize(), 2);
    // With extendedCount the header says 0 and the true count is kept in the size field of section
    // 0, the ELF format's way to hold counts too large for 16 bits.
    Put(FWide ? 0x3C : 0x30, extendedCount ? 0 : sections.size(), 2);
    for (std::size_t i = 0; i < sections.size(); ++i) {
      const std::uint64_t at = offset + i * ShSize();
      Put(at + 4, sections[i].Type, 4);
      Put(at + (FWide ? 24 : 16), sections[i].Offset, Word());
      Put(at + (FWide ? 32 : 20), sections[i].Size, Word());
    }
    // Has to follow the loop, which writes section 0's own size into this same field and would
    // overwrite the count.
    if (extendedCount) Put(offset + (FWide ? 32 : 20), sections.size(), Word());
  }
  // Grows the image with zeros when the field lies past its end, so tables can be placed anywhere.
  // For 0x1234 in two bytes, big-endian shifts by 8 then 0 and stores 12 34; little-endian stores
  // 34 12.
  void Put(std::uint64_t at, std::uint64_t value, unsigned width) {
    if (FBytes.size() < at + width) FBytes.resize(at + width, 0);
    for (unsigned i = 0; i < width; ++i) {
      const unsigned shift = FBig ? 8 * (width - 1 - i) : 8 * i;
      FBytes[at + i] = static_cast<std::uint8_t>(value >> shift);
    }
  }
  // Works on a copy, so one ElfImage can be tried at several sizes. Added bytes are 0xEE, and a
  // smaller size cuts the image off.
  Bytes WithSize(std::size_t size) const {
    Bytes bytes = FBytes;
    bytes.resize(size, 0xEE);
    return bytes;
  }

 private:
  unsigned Word() const { return FWide ? 8 : 4; }
  bool FWide, FBig;
  Bytes FBytes;
};

TEST(ElfRule, ImageEndsAtTheLastHeaderTableOrContent) {
  struct Layout {
    const char* name;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> segments;
    std::vector<ElfImage::Section> sections;
    std::uint64_t shoff;
    bool extendedCount;
    // Zero marks a layout where the section table itself comes last, so the loop's computed table
    // end decides.
    std::uint64_t expectedEnd;  // before the section table's size is added
  };
  // Section tables sit at 0x2000; their end depends on the class.
  const std::vector<Layout> layouts = {
      {"section table last",
       {{0, 0x800}, {0x800, 0x400}},
       {{0, 0, 0}, {1, 0x800, 0x400}},
       0x2000,
       false,
       0},
      {"segment beyond the table",
       {{0, 0x800}, {0x800, 0x3000}},
       {{0, 0, 0}},
       0x2000,
       false,
       0x3800},
      {"section contents beyond the table",
       {{0, 0x800}},
       {{0, 0, 0}, {3, 0x2400, 0x100}},
       0x2000,
       false,
       0x2500},
      {"bss takes no file space",
       {{0, 0x800}},
       {{0, 0, 0}, {8, 0x2400, 0x100000}},
       0x2000,
       false,
       0},
      {"extended section count",
       {{0, 0x800}},
       {{0, 0, 0}, {1, 0x100, 0x10}, {1, 0x200, 0x10}},
       0x2000,
       true,
       0},
      {"no section table", {{0, 0x800}, {0x800, 0x100}}, {}, 0, false, 0x900},
  };
  for (const bool wide : {false, true}) {
    for (const bool big : {false, true}) {
      for (const auto& layout : layouts) {
        ElfImage elf(wide, big);
        // Puts the program headers directly after the file header, whose length depends on the
        // class.
        elf.ProgramHeaders(elf.PhSize() == 56 ? 0x40 : 0x34, layout.segments);
        if (layout.shoff != 0)
          elf.SectionHeaders(layout.shoff, layout.sections, layout.extendedCount);
        // For the extended count, three 64-byte entries end at 0x20C0 and three 40-byte ones at
        // 0x2078; believing the header's zero would end the image too soon. Without a section
        // table this is 0, and the last segment's end, 0x800 + 0x100 = 0x900, wins.
        const std::uint64_t tableEnd = layout.shoff + layout.sections.size() * elf.ShSize();
        const std::uint64_t end = std::max(layout.expectedEnd, tableEnd);
        const std::string what =
            std::string(layout.name) + (wide ? " 64" : " 32") + (big ? " BE" : " LE");
        EXPECT_EQ(ElfImageEnd(elf.WithSize(end)), end) << what;
        EXPECT_EQ(AppendedDataOffset(elf.WithSize(end)), std::nullopt) << what;
        // The same image with 77 more bytes must report the old end, which shows that the file's
        // size does not influence it.
        EXPECT_EQ(AppendedDataOffset(elf.WithSize(end + 77)), end) << what;
      }
    }
  }
}

TEST(ElfRule, MalformedHeadersMeanNoAppendedPackage) {
  ElfImage elf(true, false);
  elf.ProgramHeaders(0x40, {{0, 0x100}});
  elf.SectionHeaders(0x1000, {{0, 0, 0}});
  Bytes image = elf.WithSize(0x2000);
  // Shows that the unbroken image does give an answer, one 64-byte entry after 0x1000, so the
  // refusals of its altered copies below come from the alteration.
  EXPECT_EQ(AppendedDataOffset(image), 0x1040u);

  ElfImage huge(true, false);  // a segment whose end overflows
  // The sum wraps to 0x100, which would pass for a believable end inside the file if the overflow
  // were not noticed.
  huge.ProgramHeaders(0x40, {{0xFFFFFFFFFFFFFF00, 0x200}});
  EXPECT_EQ(AppendedDataOffset(huge.WithSize(0x2000)), std::nullopt);

  ElfImage outside(true, false);  // section table beyond the file
  outside.ProgramHeaders(0x40, {{0, 0x100}});
  // Sets just the header's offset, entry size and count, so four entries are promised at a place
  // the 0x2000-byte file does not reach.
  outside.Put(0x28, 0x100000, 8);
  outside.Put(0x3A, 64, 2);
  outside.Put(0x3C, 4, 2);
  EXPECT_EQ(AppendedDataOffset(outside.WithSize(0x2000)), std::nullopt);

  Bytes badClass = image;
  // Byte 4 names the class, where 1 is 32-bit and 2 is 64-bit. With another value the field
  // positions are unknown.
  badClass[4] = 3;
  EXPECT_EQ(ElfImageEnd(badClass), std::nullopt);
  Bytes smallEntries = image;
  smallEntries[0x36] = 8;  // e_phentsize too small for a program header
  EXPECT_EQ(ElfImageEnd(smallEntries), std::nullopt);
  // The identification is right as far as it goes, but the file stops before any header field.
  EXPECT_EQ(ElfImageEnd(Bytes{0x7F, 'E', 'L', 'F', 2, 1}), std::nullopt);
}

TEST(ElfRule, TheRunningTestProgramEndsWhereItsFileEnds) {
  const Bytes self = test::ReadFile("/proc/self/exe");
  ASSERT_GT(self.size(), 1000u);
  // Checks the rule against a real linked program and not just the hand-made images. It holds as
  // long as nothing is appended to the test program itself.
  EXPECT_EQ(ElfImageEnd(self), self.size());
  EXPECT_EQ(AppendedDataOffset(self), std::nullopt);
}

TEST(FindAppendedPackage, CopiesOnlyTheAppendedBytes) {
  test::Sandbox sandbox;
  const Bytes package = test::MakeArchive({{"preload.json", "{}"}});

  // The size equals the default image's end, so the first file has nothing after it and the
  // package added next begins exactly at 0x1A00.
  Bytes pe = MakePeImage({}, 0x1A00);
  test::WriteFile(sandbox / "plain.exe", pe);
  EXPECT_EQ(FindAppendedPackage((sandbox / "plain.exe").string()), nullptr);
  pe.insert(pe.end(), package.begin(), package.end());
  test::WriteFile(sandbox / "with.exe", pe);
  const auto found = FindAppendedPackage((sandbox / "with.exe").string());
  ASSERT_NE(found, nullptr);
  // Equality of the whole content shows that no image bytes come along in front and none are lost
  // at the end.
  EXPECT_EQ(*found, package);

  Bytes elf = test::ReadFile("/proc/self/exe");
  elf.insert(elf.end(), package.begin(), package.end());
  test::WriteFile(sandbox / "with-elf", elf);
  const auto fromElf = FindAppendedPackage((sandbox / "with-elf").string());
  ASSERT_NE(fromElf, nullptr);
  EXPECT_EQ(*fromElf, package);

  // Empty or foreign files are an ordinary "no package" and give null. The missing file at the end
  // is different: it throws, so a caller can tell a failed read from a program without a package.
  test::WriteFile(sandbox / "empty", {});
  EXPECT_EQ(FindAppendedPackage((sandbox / "empty").string()), nullptr);
  test::WriteFile(sandbox / "text", test::ToBytes("just some text, neither PE nor ELF"));
  EXPECT_EQ(FindAppendedPackage((sandbox / "text").string()), nullptr);
  EXPECT_THROW(FindAppendedPackage((sandbox / "missing").string()), std::system_error);
}

}  // namespace
}  // namespace orvex
