// IO's and NET's file rules on real files in a sandbox folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/core/file/file_descriptor.h"
#include "host/core/file/file_paths.h"
#include "host/core/file/json_files.h"
#include "host/core/file/replace_file.h"
#include "host/core/file/text_files.h"
#include "host/core/file/tree_removal.h"
#include "tests/support/sandbox.h"

namespace orvex::file {
namespace {

namespace fs = std::filesystem;
using orvex::testing::Sandbox;

using orvex::testing::ReadFileBytes;
using orvex::testing::WriteFileBytes;
// Lowers the file-size limit for one scope; writes past it fail with EFBIG
// instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = old_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  sighandler_t oldHandler_{};
};

// Names in the folder, so a stray temporary file shows.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Utf8Files, ReadKeepsOrSkipsTheMarkAsAskedAndWriteAddsItOnlyWhenAsked) {
  Sandbox box;
  WriteFileBytes(box / "marked.txt", "\xEF\xBB\xBFhé");
  WriteFileBytes(box / "plain.txt", "hé");
  struct Case {
    const char* name;
    bool withoutMark;
    bool ok;
    std::string text;
  } cases[] = {
      {"marked.txt", true, true, "\xEF\xBB\xBFhé"},  // U+FEFF stays in the text
      {"marked.txt", false, true, "hé"},
      {"plain.txt", true, true, "hé"},
      {"plain.txt", false, true, "hé"},
      {"missing.txt", true, false, ""},
  };
  for (const Case& c : cases) {
    std::string text = "stale";
    EXPECT_EQ(ReadUTF8File((box / c.name).string(), text, c.withoutMark), c.ok) << c.name;
    EXPECT_EQ(text, c.text) << c.name << " " << c.withoutMark;
  }
  ASSERT_TRUE(WriteUTF8File((box / "new/deeper/a.txt").string(), "é", true));
  EXPECT_EQ(ReadFileBytes(box / "new/deeper/a.txt"), "é");
  ASSERT_TRUE(WriteUTF8File((box / "b.txt").string(), "é", false));
  EXPECT_EQ(ReadFileBytes(box / "b.txt"), "\xEF\xBB\xBFé");
  // A folder where a file should be: traced and false, nothing written.
  EXPECT_FALSE(WriteUTF8File((box / "new").string(), "x", true));
  EXPECT_EQ(Listing(box.Root()),
            (std::vector<std::string>{"b.txt", "marked.txt", "new", "plain.txt"}));
}

TEST(Utf8Files, AFileTooLargeForThePageIsRefusedBeforeItIsRead) {
  Sandbox box;
  // Sparse: no disk space, and nothing is read before the refusal.
  std::ofstream(box / "huge.txt").close();
  fs::resize_file(box / "huge.txt", kMaxPageTextBytes + 1);
  std::string text = "stale";
  EXPECT_FALSE(ReadUTF8File((box / "huge.txt").string(), text, true));
  EXPECT_EQ(text, "");
  EXPECT_THROW(ReadWholeFile((box / "huge.txt").string()), std::system_error);
  WriteFileBytes(box / "small.txt", "12345");
  EXPECT_THROW(ReadWholeFile((box / "small.txt").string(), 4), std::system_error);
  EXPECT_EQ(ReadWholeFile((box / "small.txt").string(), 5), "12345");
}

TEST(Utf8Files, NetDecodingFollowsTheByteOrderMark) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"\xEF\xBB\xBFh\xC3\xA9", "hé"},
      {std::string("\xFF\xFE"
                   "A\0\xE9\0=\xD8\0\xDE",
                   10),
       "Aé😀"},
      {std::string("\xFE\xFF\0A\0\xE9\xD8=\xDE\0", 10), "Aé😀"},
      {std::string("\xFF\xFE"
                   "A\0B",
                   5),
       "A\xEF\xBF\xBD"},  // a lone last byte
      {"\xFF\xFE", ""},
      {"plain", "plain"},  // no mark: the locale's set (UTF-8 here)
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeByByteOrderMark(c.bytes), c.text);
}

TEST(JsonFiles, ObjectRulesOfLoadJsonObject) {
  struct Case {
    std::string text;
    const char* answer;  // compact text, "none", or "throws"
  } cases[] = {
      {"", "none"},
      {" \t\r\n ", "none"},
      {"{}", "none"},
      {"\n {} \x01", "none"},
      {"not json", "none"},
      {"{\"a\":1", "none"},
      {"\xEF\xBB\xBF{\"a\":1}", "none"},  // the mark makes it unreadable
      {"[1,2]", "throws"},
      {"3", "throws"},
      {"{ \"b\" : 1 ,\n \"a\" : [ 2 , {\"z\":null,\"y\":\"é\"} ] }",
       R"({"b":1,"a":[2,{"z":null,"y":"é"}]})"},
      // Numbers no double holds are read as null, as start-up reads them;
      // the same text inside a string stays.
      {R"({"big": 1e400, "neg": [-2E+999, 1e308], "s": "1e400"})",
       R"({"big":null,"neg":[null,1e+308],"s":"1e400"})"},
      {std::string(1001, '[') + std::string(1001, ']'), "none"},
      {"{\"a\":" + std::string(998, '[') + std::string(998, ']') + "}",
       nullptr},  // deep but within the limit
  };
  for (const Case& c : cases) {
    std::string answer;
    try {
      auto value = JsonObjectOfText(c.text);
      answer = value ? CompactJsonText(*value) : "none";
    } catch (const NotAJsonObject&) {
      answer = "throws";
    }
    if (c.answer == nullptr) {
      EXPECT_EQ(answer.substr(0, 6), "{\"a\":[") << c.text.substr(0, 40);
    } else {
      EXPECT_EQ(answer, c.answer) << c.text.substr(0, 40);
    }
  }
}

TEST(JsonFiles, LoadAndSaveOnDisk) {
  Sandbox box;
  EXPECT_FALSE(LoadJSONObject((box / "missing.json").string()));
  WriteFileBytes(box / "o.json", "  {\"k\": \"v\", \"a\": 1}\n");
  auto object = LoadJSONObject((box / "o.json").string());
  ASSERT_TRUE(object);
  EXPECT_EQ(CompactJsonText(*object), R"({"k":"v","a":1})");
  // Any value is written, compact, into folders that did not exist.
  ASSERT_TRUE(
      SaveJSONToFile(*ParseJsonText("[1, {\"b\":2, \"a\":3}]"), (box / "x/y/arr.json").string()));
  EXPECT_EQ(ReadFileBytes(box / "x/y/arr.json"), R"([1,{"b":2,"a":3}])");
  // "WriteJsonFile" parses the page's text the same way.
  ASSERT_TRUE(ParseJsonText("{\"n\": 1e400}"));
  EXPECT_EQ(CompactJsonText(*ParseJsonText("[1e400]")), "[null]");
  EXPECT_FALSE(SaveJSONToFile(nlohmann::ordered_json::object(), (box / "x").string()));
  EXPECT_EQ(ReadFileBytes(box / "x/y/arr.json"), R"([1,{"b":2,"a":3}])");
}

TEST(ReplaceFile, NewContentAppearsWholeAndNothingElseIsLeft) {
  Sandbox box;
  WriteFileBytes(box / "f.txt", "old");
  ::chmod((box / "f.txt").c_str(), 0640);
  ReplaceFileContents((box / "f.txt").string(), "new content");
  EXPECT_EQ(ReadFileBytes(box / "f.txt"), "new content");
  EXPECT_EQ(fs::status(box / "f.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A link is written through: the link stays, its target changes.
  WriteFileBytes(box / "real.txt", "real");
  fs::create_symlink(box / "real.txt", box / "link.txt");
  ReplaceFileContents((box / "link.txt").string(), "through");
  EXPECT_TRUE(fs::is_symlink(box / "link.txt"));
  EXPECT_EQ(ReadFileBytes(box / "real.txt"), "through");
  EXPECT_EQ(Listing(box.Root()), (std::vector<std::string>{"f.txt", "link.txt", "real.txt"}));
  EXPECT_THROW(ReplaceFileContents((box / "no/such/folder.txt").string(), "x"), std::system_error);
}

TEST(ReplaceFile, AFailedWriteLeavesTheEarlierFileWhole) {
  Sandbox box;
  WriteFileBytes(box / "f.txt", "earlier");
  {
    // A file-size limit fails the write half-way, as a full disk would
    // (and does so for root too, unlike a read-only folder).
    FileSizeLimit limit(64 * 1024);
    const std::string big(1 << 20, 'x');
    EXPECT_THROW(ReplaceFileContents((box / "f.txt").string(), big), std::system_error);
    EXPECT_FALSE(WriteUTF8File((box / "f.txt").string(), big, true));
    EXPECT_FALSE(SaveJSONToFile(nlohmann::ordered_json(big), (box / "f.txt").string()));
  }
  EXPECT_EQ(ReadFileBytes(box / "f.txt"), "earlier");
  EXPECT_EQ(Listing(box.Root()), (std::vector<std::string>{"f.txt"}));
}

TEST(RemoveTreeTest, LinksInsideAreRemovedAsLinksAndTheirTargetsStay) {
  Sandbox box;
  WriteFileBytes(box / "outside/keep.txt", "keep");
  WriteFileBytes(box / "tree/a/b/file.txt", "x");
  fs::create_directory_symlink(box / "outside", box / "tree/a/to-outside");
  fs::create_symlink(box / "outside/keep.txt", box / "tree/file-link");
  fs::create_directory_symlink(box / "outside", box / "link-to-outside");
  std::error_code ec;
  EXPECT_TRUE(RemoveTree((box / "tree").string(), ec)) << ec.message();
  EXPECT_FALSE(fs::exists(fs::symlink_status(box / "tree")));
  // A link named as the folder goes as a link.
  EXPECT_TRUE(RemoveTree((box / "link-to-outside").string(), ec)) << ec.message();
  EXPECT_FALSE(fs::exists(fs::symlink_status(box / "link-to-outside")));
  EXPECT_EQ(ReadFileBytes(box / "outside/keep.txt"), "keep");
  EXPECT_TRUE(RemoveTree((box / "never-was").string(), ec));
}

TEST(FilePaths, ExistenceFoldersCopies) {
  Sandbox box;
  WriteFileBytes(box / "src.txt", "source");
  WriteFileBytes(box / "dst.txt", "target");
  EXPECT_TRUE(FileExists((box / "src.txt").string()));
  EXPECT_FALSE(FileExists(box.Root().string()));
  EXPECT_TRUE(DirectoryExists(box.Root().string()));
  EXPECT_FALSE(FileExists(""));
  EXPECT_EQ(FolderOf("name.txt"), ".");
  EXPECT_EQ(FolderOf("/a/b/c.txt"), "/a/b");
  struct Case {
    const char* source;
    const char* target;
    bool keep;
    bool ok;
    int error;
    const char* after;
  } cases[] = {
      {"src.txt", "dst.txt", true, false, EEXIST, "target"},
      {"src.txt", "dst.txt", false, true, 0, "source"},
      {"missing.txt", "dst2.txt", false, false, ENOENT, nullptr},
      {"src.txt", "new.txt", true, true, 0, "source"},
      {"src.txt", "src.txt", false, false, EINVAL, "source"},  // not truncated
      {"src.txt", "./src.txt", true, false, EEXIST, "source"},
  };
  for (const Case& c : cases) {
    int error = -1;
    EXPECT_EQ(CopyFileTo((box / c.source).string(), (box / c.target).string(), c.keep, error), c.ok)
        << c.source << " " << c.target;
    EXPECT_EQ(error, c.error) << c.source << " " << c.target;
    if (c.after) {
      EXPECT_EQ(ReadFileBytes(box / c.target), c.after);
    }
  }
  EXPECT_FALSE(fs::exists(box / "dst2.txt"));
  EXPECT_TRUE(DeleteFileAt((box / "new.txt").string()));
  EXPECT_FALSE(DeleteFileAt((box / "new.txt").string()));
  EXPECT_FALSE(DeleteFileAt(box.Root().string()));
}

// A FIFO or a device is no file to read: each reader answers as for a
// missing file without opening it for a writer to come, and neither end of
// a copy waits. Without the check each call here would wait for ever.
TEST(FilePaths, AFifoOrADeviceReadsAsAMissingFile) {
  Sandbox box;
  const std::string fifo = (box / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  WriteFileBytes(box / "src.txt", "source");
  for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
    EXPECT_FALSE(RegularFileExists(path)) << path;
    EXPECT_FALSE(OpenRegularFile(path)) << path;
    std::string text = "x";
    EXPECT_FALSE(ReadUTF8File(path, text, true)) << path;
    EXPECT_EQ(text, "");
    try {
      ReadWholeFile(path);
      ADD_FAILURE() << path;
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), ENOENT) << path;
    }
    EXPECT_FALSE(LoadJSONObject(path)) << path;
    int error = 0;
    EXPECT_FALSE(CopyFileTo(path, (box / "copy.txt").string(), false, error)) << path;
    EXPECT_EQ(error, ENOENT) << path;
  }
  int error = 0;
  EXPECT_FALSE(CopyFileTo((box / "src.txt").string(), fifo, false, error));
  EXPECT_EQ(error, EINVAL);
  EXPECT_FALSE(CopyFileTo((box / "src.txt").string(), fifo, true, error));
  EXPECT_FALSE(fs::exists(box / "copy.txt"));
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  EXPECT_TRUE(RegularFileExists((box / "src.txt").string()));
  EXPECT_TRUE(OpenRegularFile((box / "src.txt").string()));
}

}  // namespace
}  // namespace orvex::file
