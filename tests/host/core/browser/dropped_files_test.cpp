// The reserved address of the dropped files and the list a page reads there.
#include "host/core/browser/dropped_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvex {
namespace {

// The match is exact: the host's case counts, a query or further path after the name is refused,
// and so is an index with a leading zero, a sign or seven digits.
TEST(DroppedFiles, OnlyTheReservedAddressWithAListOrAnIndexIsARequest) {
  struct Case {
    std::string uri;
    std::optional<DroppedFileRequest> asked;
  } cases[] = {
      {"orvex://app/.orvex-drop/list", DroppedFileRequest{true, 0}},
      {"orvex://app/.orvex-drop/0", DroppedFileRequest{false, 0}},
      {"orvex://app/.orvex-drop/12", DroppedFileRequest{false, 12}},
      {"orvex://app/.orvex-drop/", std::nullopt},
      {"orvex://app/.orvex-drop/01", std::nullopt},
      {"orvex://app/.orvex-drop/-1", std::nullopt},
      {"orvex://app/.orvex-drop/1234567", std::nullopt},
      {"orvex://app/.orvex-drop/list?x", std::nullopt},
      {"orvex://app/.orvex-drop/0/../list", std::nullopt},
      {"orvex://APP/.orvex-drop/list", std::nullopt},
      {"orvex://app/home/user/.orvex-drop/list", std::nullopt},
      {"file:///.orvex-drop/list", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto asked = DroppedFileRequestOf(c.uri);
    // Stops on a mismatch, so that past the next line both optionals hold a value.
    ASSERT_EQ(asked.has_value(), c.asked.has_value());
    if (!asked) continue;
    // For a list request the index is expected to stay 0.
    EXPECT_EQ(asked->list, c.asked->list);
    EXPECT_EQ(asked->index, c.asked->index);
  }
}

// Quotes and control characters in a name are escaped, while the Chinese characters pass through
// as they are. The expected text is a raw string, so its \n is a backslash and an n, where the
// input holds a real line break.
TEST(DroppedFiles, TheListIsJsonWhateverTheNames) {
  EXPECT_EQ(DroppedFilesJson({}), "[]");
  EXPECT_EQ(
      DroppedFilesJson({{"a \"b\".txt", 8, 1700000000123, "text/plain"}, {"报告\n.pdf", 0, 0, ""}}),
      R"([{"name":"a \"b\".txt","size":8,"lastModified":1700000000123,"type":"text/plain"},)"
      R"({"name":"报告\n.pdf","size":0,"lastModified":0,"type":""}])");
}

}  // namespace
}  // namespace orvex
