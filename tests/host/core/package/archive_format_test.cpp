/*
 * Checks how the leading bytes of a package decide which reader opens it. The first test runs
 * ChooseArchiveFormat over a table of full signatures, streams cut short and near misses, with ZIP
 * as the result when no signature matches. The second shows that a signature counts only at offset
 * 0. The last goes through PackageTable::Mount and looks for the reader's name in the PackageError
 * text, which ties the choice to the reader that was really used.
 */
#include "host/core/package/archive_format.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/core/package/package_table.h"
#include "tests/host/core/package/test_support.h"

namespace orvex {
namespace {

using test::Bytes;

// One row of the signature table. The name is printed with a failed expectation, because the loop
// reports the same source line for each row.
struct FormatCase {
  const char* name;
  Bytes firstBytes;
  ArchiveFormat expected;
};

TEST(ChooseArchiveFormat, FollowsTheSignatureTable) {
  const std::vector<FormatCase> cases = {
      {"zip", {0x50, 0x4B, 0x03, 0x04}, ArchiveFormat::Zip},
      {"zip with data", {0x50, 0x4B, 0x03, 0x04, 0x14, 0x00}, ArchiveFormat::Zip},
      {"7z", {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, 0x00, 0x04}, ArchiveFormat::SevenZip},
      {"7z with data",
       {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, 0x00, 0x04, 0x99},
       ArchiveFormat::SevenZip},
      {"rar", {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00}, ArchiveFormat::Rar},
      {"rar with data", {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00, 0xCF}, ArchiveFormat::Rar},
      {"rar5", {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00}, ArchiveFormat::Rar5},
      {"rar5 with data",
       {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00, 0x33},
       ArchiveFormat::Rar5},
      // Short streams: a row is only tried when its whole signature was read.
      {"empty", {}, ArchiveFormat::Zip},
      {"zip short", {0x50, 0x4B, 0x03}, ArchiveFormat::Zip},
      {"7z short", {0x37, 0x7A, 0xBC, 0xAF, 0x27}, ArchiveFormat::Zip},
      // The version bytes are the 7z reader's to judge: libarchive writes 0.3.
      {"7z version 0.3", {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, 0x00, 0x03}, ArchiveFormat::SevenZip},
      {"7z signature alone", {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}, ArchiveFormat::SevenZip},
      {"rar short", {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07}, ArchiveFormat::Zip},
      {"rar5 short", {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01}, ArchiveFormat::Zip},
      // Near misses fall back to ZIP.
      {"7z damaged signature",
       {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1D, 0x00, 0x04},
       ArchiveFormat::Zip},
      {"rar unknown kind", {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x02, 0x00}, ArchiveFormat::Zip},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, ArchiveFormat::Zip},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseArchiveFormat(c.firstBytes), c.expected) << c.name;
  }
}

TEST(ChooseArchiveFormat, LooksOnlyAtTheFirstBytes) {
  Bytes bytes(5000, 0);
  const Bytes rar5 = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
  // The copy fills indexes 1 to 8 and leaves byte 0 at zero, so the stream starts 0x00 0x52 and no
  // signature matches.
  std::copy(rar5.begin(), rar5.end(), bytes.begin() + 1);  // not at the start
  EXPECT_EQ(ChooseArchiveFormat(bytes), ArchiveFormat::Zip);
  // Now indexes 0 to 7 hold the signature; the 4992 zero bytes behind it have no say in the
  // choice.
  std::copy(rar5.begin(), rar5.end(), bytes.begin());
  EXPECT_EQ(ChooseArchiveFormat(bytes), ArchiveFormat::Rar5);
}

// The chosen reader is the one that opens the package, whatever the rest holds.
TEST(ChooseArchiveFormat, ChosenReaderOpensThePackage) {
  struct OpenCase {
    Bytes signature;
    const char* readerName;
  };
  // The last row carries no signature, so it reaches the ZIP reader through the fallback.
  const std::vector<OpenCase> cases = {
      {{0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, 0x00, 0x04}, "as 7z:"},
      {{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00}, "as RAR:"},
      {{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00}, "as RAR5:"},
      {{'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'}, "as ZIP:"},
  };
  for (const auto& c : cases) {
    // Growing to 600 bytes keeps the signature in front and fills the rest with 0x5A: enough to
    // pick a reader, but nothing it can open, so Mount has to throw.
    Bytes package = c.signature;
    package.resize(600, 0x5A);
    PackageTable table;
    try {
      table.Mount("/pkg", package, "");
      ADD_FAILURE() << c.readerName << " opened garbage";
    } catch (const PackageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.readerName), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace orvex
