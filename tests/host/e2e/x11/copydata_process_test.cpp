// Copy-data between real processes: orvex-copydata-send to orvex-copydata-recv,
// and to windows that do not exist or do not listen.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"
#include "x11_test_support.h"

namespace orvex::x11::test {
namespace {

namespace fs = std::filesystem;

using orvex::testing::ChildProcess;
using orvex::testing::ReadFileBytes;
using orvex::testing::RunProgram;
using orvex::testing::RunResult;

// The seed is fixed, so each run sends the same bytes and a failed comparison can be repeated. The
// generator starts afresh on each call, so a short result is a prefix of a longer one.
std::string RandomBytes(std::size_t n) {
  std::mt19937 random(20240601);
  std::string bytes(n, '\0');
  for (auto& b : bytes) {
    b = static_cast<char>(random() & 0xFF);
  }
  return bytes;
}

class CopyDataProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    outDir_ = sandbox_.Root();
    orvex::testing::ChildOptions options;
    options.outputPipe = true;
    options.endSignal = SIGTERM;
    receiver_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{BinPath("orvex-copydata-recv"), "--out", outDir_.string()},
        options);
    // The receiver's first line is its window id. Reading it here also holds the test back until
    // the window exists, so no Send can run too early. Later lines are one report per message.
    window_ = ReceiverLine();
    ASSERT_FALSE(window_.empty()) << "the receiver did not report its window";
  }
  // This also runs after a failed SetUp; resetting an empty pointer does nothing.
  void TearDown() override { receiver_.reset(); }

  // The receiver's next report; empty when none came in time.
  std::string ReceiverLine() { return receiver_->ReadLine(std::chrono::seconds(20)).value_or(""); }

  // With viaStdin the payload argument is "-" and the bytes go through standard input. A
  // command-line argument ends at its first NUL and has a size limit, so binary and large payloads
  // must take that route.
  RunResult Send(const std::string& window, const std::string& tag, const std::string& bytes,
                 bool viaStdin = true) {
    orvex::testing::RunOptions options;
    options.input = viaStdin ? bytes : std::string();
    return RunProgram({BinPath("orvex-copydata-send"), window, tag, viaStdin ? "-" : bytes},
                      options);
  }

  orvex::testing::Sandbox sandbox_;
  fs::path outDir_;
  std::unique_ptr<ChildProcess> receiver_;
  std::string window_;
};

TEST_F(CopyDataProcessTest, TagsAndBytesArriveIntactInOrder) {
  struct Case {
    const char* name;
    // The tag as typed on the command line; the next field is the number the receiver should
    // print. "0xFFFFFFFF" must come back as 4294967295.
    std::string tagArg;
    uint32_t tag;
    std::string bytes;
    bool viaStdin;
  };
  // The binary case gives its length, 6, because a plain literal would end at the first NUL and
  // send just "a".
  const Case cases[] = {
      {"channel json as argument", "2", 2,
       R"({"method":"OnWindowActiveChanged","data":{"state":1}})", false},
      {"input helper answer", "1280", 1280, R"({"window":123,"text":"ok"})", true},
      {"hex tag with the top bit set", "0xFFFFFFFF", 0xFFFFFFFFu, "top bit", true},
      {"binary with NUL and 0xFF", "7", 7, std::string("a\0b\xff\x80\0", 6), true},
      {"empty", "2", 2, "", true},
      {"one byte past a 4-byte unit", "9", 9, "abcde", true},
      {"1 MiB + 3, not a multiple of a piece", "1279", 1279, RandomBytes((1u << 20) + 3), true},
      {"6 MiB", "2", 2, RandomBytes(6u << 20), true},
  };
  int sequence = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult sent = Send(window_, c.tagArg, c.bytes, c.viaStdin);
    EXPECT_EQ(sent.exitCode, 0);
    // The receiver numbers messages from 1 and uses that number in both the report and the file
    // name. The fourth case, tag 7 with 6 bytes, must report "4 7 6" and leave 4.bin.
    ++sequence;
    std::ostringstream expected;
    expected << sequence << ' ' << c.tag << ' ' << c.bytes.size();
    // The report is read before the file is opened, so the test relies on the file being complete
    // once its line is out.
    EXPECT_EQ(ReceiverLine(), expected.str());
    // Comparing inside EXPECT_TRUE keeps megabytes of binary out of the failure message.
    EXPECT_TRUE(ReadFileBytes(outDir_ / (std::to_string(sequence) + ".bin")) == c.bytes);
  }
}

TEST_F(CopyDataProcessTest, ConcurrentSendersDoNotMixTheirBytes) {
  // Each sender uses a property named after its own connection.
  const std::string a(300000, 'a');
  const std::string b(300000, 'b');
  RunResult first;
  // The thread writes `first`, which is read only after the join.
  std::thread other([&] { first = Send(window_, "1", a); });
  RunResult second = Send(window_, "2", b);
  other.join();
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_EQ(second.exitCode, 0);
  for (int i = 1; i <= 2; ++i) {
    // Either sender may finish first, so the tag in the report decides which payload its file must
    // hold.
    std::istringstream line(ReceiverLine());
    int seq = 0;
    uint32_t tag = 0;
    std::size_t size = 0;
    line >> seq >> tag >> size;
    // If no report came in time the line is empty and tag stays 0, so the test stops here.
    ASSERT_TRUE(tag == 1 || tag == 2);
    EXPECT_TRUE(ReadFileBytes(outDir_ / (std::to_string(seq) + ".bin")) == (tag == 1 ? a : b));
  }
}

// The sender with an empty standard input.
RunResult SendWithEmptyInput(const std::vector<std::string>& argv) {
  orvex::testing::RunOptions options;
  options.input = "";
  return RunProgram(argv, options);
}

// The expected exit codes are 1 for a window that does not exist, 2 for one that never takes the
// data, and 64 for bad arguments.
TEST(CopyDataFailures, MissingWindowNonListeningWindowAndUsage) {
  // An id the server has never handed out: above every client's range.
  RunResult missing = SendWithEmptyInput({BinPath("orvex-copydata-send"), "0x7FFFFFFF", "2", "x"});
  EXPECT_EQ(missing.exitCode, 1);
  RunResult zero = SendWithEmptyInput({BinPath("orvex-copydata-send"), "0", "2", "x"});
  EXPECT_EQ(zero.exitCode, 1);

  BareWindow deaf(10, 10, 100, 100);
  RunResult timedOut = SendWithEmptyInput(
      {BinPath("orvex-copydata-send"), std::to_string(deaf.id()), "2", "nobody reads this"});
  EXPECT_EQ(timedOut.exitCode, 2);
  // The sender takes its bytes back, so nothing is left on the window.
  int properties = 0;
  Atom* list = XListProperties(deaf.display(), deaf.id(), &properties);
  for (int i = 0; i < properties; ++i) {
    char* name = XGetAtomName(deaf.display(), list[i]);
    // rfind with position 0 can match only at the start, so a result of 0 means the name begins
    // with the prefix. A name such as WM_NAME gives npos and passes.
    EXPECT_NE(std::string(name).rfind("_ORVEX_COPYDATA", 0), 0u) << name;
    XFree(name);
  }
  if (list) {
    XFree(list);
  }

  // A window that goes away: the same answer as one that never was.
  Window gone = deaf.id();
  deaf.Destroy();
  EXPECT_EQ(
      SendWithEmptyInput({BinPath("orvex-copydata-send"), std::to_string(gone), "2", "x"}).exitCode,
      1);

  // Too few arguments, a window that is not a number, and a tag of 2^32, one more than the largest
  // 32-bit value accepted above.
  EXPECT_EQ(SendWithEmptyInput({BinPath("orvex-copydata-send"), "12"}).exitCode, 64);
  EXPECT_EQ(SendWithEmptyInput({BinPath("orvex-copydata-send"), "w", "2", "x"}).exitCode, 64);
  EXPECT_EQ(SendWithEmptyInput({BinPath("orvex-copydata-send"), "1", "0x100000000", "x"}).exitCode,
            64);
}

}  // namespace
}  // namespace orvex::x11::test
