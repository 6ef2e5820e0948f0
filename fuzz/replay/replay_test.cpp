// Runs every saved fuzz input through its target, built with the ordinary
// compiler: the seed corpus (fuzz/corpus/<target>/) and the inputs that once
// crashed a target or broke one of its checks (fuzz/regressions/<target>/).
// A fault that comes back aborts the program, and with it the test.
//
// fuzz/pending/<target>/ holds inputs of faults found but not fixed yet,
// whose fix belongs to another part of the code. They run only when asked
// for (--gtest_also_run_disabled_tests), and move to regressions/ with the
// fix.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/replay/registry.h"

namespace orvex::fuzz {
namespace {

namespace fs = std::filesystem;

const fs::path kFuzzDir = ORVEX_FUZZ_DIR;

std::vector<fs::path> InputsOf(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> TargetNames() {
  std::vector<std::string> names;
  for (const auto& target : RegisteredTargets()) names.emplace_back(target.name);
  return names;
}

class SavedInputs : public testing::TestWithParam<std::string> {};

TEST_P(SavedInputs, RunWithoutFault) {
  const RegisteredTarget* target = FindTarget(GetParam());
  ASSERT_NE(target, nullptr);
  const auto seeds = InputsOf(kFuzzDir / "corpus" / GetParam());
  EXPECT_FALSE(seeds.empty()) << "every target starts from seeds in fuzz/corpus/" << GetParam();
  for (const char* kind : {"corpus", "regressions"}) {
    for (const auto& file : InputsOf(kFuzzDir / kind / GetParam())) {
      SCOPED_TRACE(file.string());
      // Printed first, so that a crash names the input that caused it.
      std::fprintf(stderr, "replaying %s\n", file.c_str());
      const std::string bytes = ReadBytes(file);
      EXPECT_EQ(target->run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, SavedInputs, testing::ValuesIn(TargetNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

TEST(PendingInputs, DISABLED_RunWithoutFault) {
  for (const auto& target : RegisteredTargets()) {
    for (const auto& file : InputsOf(kFuzzDir / "pending" / target.name)) {
      SCOPED_TRACE(file.string());
      std::fprintf(stderr, "replaying %s\n", file.c_str());
      const std::string bytes = ReadBytes(file);
      EXPECT_EQ(target.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
  }
}

// Inputs saved under a name no target has would never run.
TEST(SavedInputFolders, NameTargets) {
  for (const char* kind : {"corpus", "regressions", "pending", "dictionaries"}) {
    const fs::path folder = kFuzzDir / kind;
    if (!fs::is_directory(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      std::string name = entry.path().stem().string();
      EXPECT_NE(FindTarget(name), nullptr) << entry.path() << " names no fuzz target";
    }
  }
}

}  // namespace
}  // namespace orvex::fuzz
