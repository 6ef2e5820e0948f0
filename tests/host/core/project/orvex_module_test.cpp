// TOrvexModule: "Decrypt", "GetAgentID", the other operations and its settings.
#include <gtest/gtest.h>

#include "host/core/log/log.h"
#include "host/core/project/orvex_module.h"
#include "host/core/project/orvex_settings.h"
#include "host/core/text/base64.h"
#include "tests/host/core/project/openssl_tool.h"

namespace orvex {
namespace {

using testing::ReadFileBytes;
using testing::RunInChild;
namespace fs = std::filesystem;

// Plain text padded as the module expects (kind 4: zero filler, count last),
// encrypted by the openssl command and Base64-encoded by it too.
std::string EncryptForModule(const std::string& text, const std::string& key = kDefaultDecryptKey,
                             const std::string& iv = kDefaultDecryptIV) {
  // "hello" has 5 bytes, so n is 11: ten zeros and then the byte 11. Empty text becomes 15 zeros
  // and a 16, and text of exactly 16 bytes gets a second block.
  std::vector<uint8_t> data(text.begin(), text.end());
  const size_t n = 16 - data.size() % 16;
  data.insert(data.end(), n - 1, 0);
  data.push_back(static_cast<uint8_t>(n));
  const auto base64 = testing::OpensslEncrypt("aes-128-cbc", key, iv, data, true);
  return std::string(base64.begin(), base64.end());
}

// GoogleTest builds a new fixture for each test, so the folder, log and module start afresh. The
// members are built in the order written: the folder must exist before its path is passed to the
// fake program, and the module comes last.
class OrvexModuleTest : public ::testing::Test {
 protected:
  // Reads the whole log on each call, so the result holds all lines written so far in the test.
  // Text after the last CR LF is not returned.
  std::vector<std::string> LogLines() {
    const std::string content = ReadFileBytes(GetLogFileName());
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = content.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      lines.push_back(content.substr(start, end - start));
    }
    return lines;
  }
  void WriteConfig(const std::string& content) {
    testing::WriteFileBytes(folder.Root() / "Config.ini", content);
  }

  testing::Sandbox folder;
  testing::FakeProgram program{folder.Root()};
  testing::FixedClock clock{2024, 6, 1, 12, 0, 0, 0};
  testing::ScopedEnv debug{"isDebug", std::nullopt};
  // Built before a test writes Config.ini, so the settings tests also show that the file is read
  // when an operation runs and not at construction.
  TOrvexModule module;
};

TEST_F(OrvexModuleTest, DecryptsWhateverTheCaseOfTheName) {
  // The literal is split because the "e" would otherwise be read as another hex digit of \x9F. The
  // UTF-8 bytes must come back unchanged.
  const std::string text =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE4\xBD\xA0\xE5\xA5\xBD, account 42";
  for (const char* name : {"Decrypt", "decrypt", "DECRYPT"}) {
    EXPECT_EQ(module.Execute(name, EncryptForModule(text)), text) << name;
  }
  EXPECT_EQ(module.Execute("Decrypt", EncryptForModule("")), "");
  EXPECT_EQ(module.Execute("Decrypt", EncryptForModule(std::string(16, 'b'))),
            std::string(16, 'b'));
  // Empty text and a failed decryption both return "", so only the log tells them apart.
  EXPECT_TRUE(LogLines().empty()) << "success writes nothing";
}

TEST_F(OrvexModuleTest, EveryDecryptFailureWritesTheReadUSDataLine) {
  struct Case {
    const char* label;
    std::string params;
    const char* errorClass;
  };
  // Valid Base64, so this case gets through decoding and fails on the cipher length.
  std::vector<uint8_t> seventeen(17, 'x');
  const Case cases[] = {
      {"empty text", "", "std::invalid_argument"},
      {"bad Base64", "not base64!", "std::invalid_argument"},
      {"CBC length not a multiple of 16", EncodeBase64(seventeen), "std::invalid_argument"},
      // Decrypted with the wrong key, the last byte is a count far beyond the data.
      {"wrong key", EncryptForModule("hello", "0123456789abcdef"), "std::invalid_argument"},
  };
  // The log grows from case to case, so each failure must add exactly one line.
  size_t expectedLines = 0;
  for (const Case& c : cases) {
    const std::string result = module.Execute("Decrypt", c.params);
    EXPECT_EQ(result, "") << c.label;
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), ++expectedLines) << c.label;
    // The clock is fixed, so this start can be compared with the logged line even though it is
    // formatted later.
    const std::string start = FormatLogLine("Error! ReadUSData , Exception[");
    EXPECT_TRUE(lines.back().starts_with(start + c.errorClass + "]:")) << lines.back();
  }
}

TEST_F(OrvexModuleTest, KeyAndVectorAreSettings) {
  WriteConfig("[Decrypt]\r\nKey=0123456789abcdef\r\nIV=fedcba9876543210\r\n");
  EXPECT_EQ(module.Execute("Decrypt",
                           EncryptForModule("own key", "0123456789abcdef", "fedcba9876543210")),
            "own key");
  // A fresh module meets the second file with no earlier call behind it. An empty Key and a
  // missing IV must both fall back to the defaults that EncryptForModule uses.
  TOrvexModule withDefaults;
  WriteConfig("[Decrypt]\r\nKey=\r\n");
  EXPECT_EQ(withDefaults.Execute("Decrypt", EncryptForModule("defaults")), "defaults");
}

TEST_F(OrvexModuleTest, AWrongLengthSettingIsALoggedErrorWithoutTheKey) {
  WriteConfig("[Decrypt]\nKey=Zq9secretX\nIV=Rm4yLc8JgVs2Fa6X\n");
  EXPECT_EQ(module.Execute("Decrypt", EncryptForModule("x")), "");
  TOrvexModule badVector;
  // Key is left out so that the default one applies and the vector is the only wrong setting: 16
  // characters plus 9 make the 25 bytes reported.
  WriteConfig("[Decrypt]\nIV=Rm4yLc8JgVs2Fa6X-too-long\n");
  EXPECT_EQ(badVector.Execute("Decrypt", EncryptForModule("x")), "");

  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with(
      "Error! ReadUSData , Exception[std::invalid_argument]:"
      "the Decrypt Key setting in Config.ini is 10 bytes long, AES-128 needs 16"))
      << lines[0];
  EXPECT_TRUE(
      lines[1].ends_with("the Decrypt IV setting in Config.ini is 25 bytes long, AES-128 needs 16"))
      << lines[1];
  // Searches the raw file, so the key must not turn up anywhere in the log, not just in the two
  // lines checked above.
  EXPECT_EQ(ReadFileBytes(GetLogFileName()).find("Zq9secretX"), std::string::npos);
}

TEST_F(OrvexModuleTest, OtherOperations) {
  EXPECT_EQ(module.GetAppPackageKey(), "");
  EXPECT_EQ(module.Execute("Unknown", "x"), "");
  EXPECT_EQ(module.Execute("", ""), "");
  // Case is ignored but the name must match as a whole: "Decrypt2" gives "" even with text that
  // "Decrypt" could read.
  EXPECT_EQ(module.Execute("Decrypt2", EncryptForModule("x")), "");
  EXPECT_TRUE(module.Start(""));
  EXPECT_FALSE(module.Stopped());
  module.ShutDown();
  EXPECT_TRUE(module.Stopped());
  EXPECT_TRUE(module.Start("anything"));
  EXPECT_TRUE(module.Stopped()) << "the module's Start leaves the stopped flag alone";
}

TEST_F(OrvexModuleTest, ChannelDataChangesNothing) {
  module.SetMainViewWindow(0x3a00007);
  // Encrypted before the channel data and decrypted after it, so a change to the key or vector in
  // between would show.
  const std::string sealed = EncryptForModule("still the same");
  module.ProcessChannelData("{\"active\":1}");
  module.ProcessChannelData("");
  EXPECT_EQ(module.MainViewWindow(), 0x3a00007u);
  EXPECT_FALSE(module.Stopped());
  EXPECT_EQ(module.Execute("Decrypt", sealed), "still the same");
  EXPECT_TRUE(LogLines().empty());
}

// The agent id is cached for the life of the process, so each case runs in a
// process of its own.
TEST_F(OrvexModuleTest, AgentIdComesFromConfigIniOncePerProcess) {
  struct Case {
    const char* label;
    std::optional<std::string> config;
    std::string expected;
  };
  const Case cases[] = {
      {"no Config.ini", std::nullopt, "820150914001"},
      {"empty ID", "[Agent]\r\nID=\r\n", "820150914001"},
      {"no Agent section", "[Other]\r\nID=5\r\n", "820150914001"},
      {"set", "[Agent]\r\nID=820150914777\r\n", "820150914777"},
      {"names in any case", "[agent]\r\n id = 42 \r\n", "42"},
  };
  for (const Case& c : cases) {
    std::error_code ec;
    // The child of the case before left its "changed-later" file in this shared folder, so it has
    // to go before the next case. The error code keeps a missing file from throwing.
    fs::remove(folder.Root() / "Config.ini", ec);
    if (c.config) {
      WriteConfig(*c.config);
    }
    // The first call fixes the id, then the file is changed and a new module asks again under a
    // differently cased name. Both answers must be the first one, as in "42|42". Asking outside
    // the child would cache the id in the test process and could spoil later cases.
    const auto result = RunInChild([this] {
      std::string answer = module.Execute("GetAgentID", "ignored");
      WriteConfig("[Agent]\r\nID=changed-later\r\n");
      answer += "|";
      answer += TOrvexModule().Execute("getagentid", "");
      return answer;
    });
    EXPECT_EQ(result.exitCode, 0) << c.label;
    EXPECT_EQ(result.output, c.expected + "|" + c.expected) << c.label;
  }
}

}  // namespace
}  // namespace orvex
