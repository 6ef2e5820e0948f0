// Package entries as the scheme and the media endpoint serve them: a deflated
// entry asked for in byte ranges, request after request as a media element
// asks, is inflated once.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>

#include "host/core/package/package_table.h"
#include "host/framework/browser/package_scheme.h"
#include "tests/host/core/package/test_support.h"

namespace orvex {
namespace {

std::string ReadAll(GInputStream* stream, std::size_t count) {
  std::string bytes(count, '\0');
  gsize got = 0;
  EXPECT_TRUE(g_input_stream_read_all(stream, bytes.data(), count, &got, nullptr, nullptr));
  bytes.resize(got);
  return bytes;
}

TEST(PackageSchemeRanges, RangesOfADeflatedEntryInflateItOnce) {
  std::string media(6 << 20, '\0');
  for (std::size_t i = 0; i < media.size(); ++i)
    media[i] = static_cast<char>((i % 251) ^ (i >> 16));
  test::Sandbox sandbox;
  const auto path = sandbox / "app.pkg";
  test::WriteFile(path, test::MakeArchive({{"web/clip.webm", media}, {"web/a.png", "png"}}));
  PackageTable table;
  table.SetEntryCacheLimit(1 << 20);  // the clip is larger than the whole cache
  ASSERT_TRUE(table.MountFile(path.string(), ""));
  const std::string name = path.string() + "/web/clip.webm";

  struct Range {
    std::uint64_t first, length;
  } ranges[] = {{0, 2}, {0, 65536}, {3 << 20, 1 << 20}, {media.size() - 10, 10}, {12345, 777}};
  for (const Range& range : ranges) {
    // Each request finds the entry anew, as each request to the scheme or the
    // endpoint does, and another entry is read in between.
    const auto content = FindSchemeContent(table, name);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->size, media.size());
    const auto body = content->body(range.first, range.length);
    EXPECT_EQ(ReadAll(body.get(), range.length), media.substr(range.first, range.length))
        << range.first;
    EXPECT_TRUE(FindSchemeContent(table, path.string() + "/web/a.png"));
  }
  EXPECT_EQ(table.EntryReads(), 2u) << "the clip and the image, once each";
}

}  // namespace
}  // namespace orvex
