/*
 * Puts the registry library under simultaneous writers, first as separate processes and then as
 * threads. The process test starts one registered role several times per hive, and each child
 * writes shared and private keys and checks its own values at once. When the children are done,
 * the parent opens the same hive and checks totals that hold however the writes interleaved, then
 * has SQLite check both files. The thread test passes one open handle to four threads and counts
 * what they left behind.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <thread>

#include "tests/uninstaller/util/registry/child_processes.h"
#include "tests/uninstaller/util/sandbox.h"
#include "uninstaller/util/registry/hive_store.h"
#include "uninstaller/util/registry/registry.h"

using namespace orvex::util;

namespace {

using RegistryConcurrency = RegistrySandbox;

std::string IntegrityCheck(const std::string& path) {
  sqlite3* db = nullptr;
  // Stays the answer if the open, the prepare or the first step fails, so none of these can be
  // mistaken for "ok".
  std::string verdict = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      // A sound database gives the single row "ok"; otherwise the first row describes a problem.
      // The text belongs to the statement, so it is copied into the string before the finalize.
      verdict = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
  }
  // Runs after a failed open too, since SQLite usually hands back a handle even then. The
  // statement must be finalized first, or the close would be refused as busy.
  sqlite3_close(db);
  return verdict;
}

constexpr int kProcesses = 3;
constexpr int kRounds = 25;

// One writer: creates the keys every writer shares, writes its own long
// values, rewrites a shared one and deletes and recreates a private tree,
// reading each value back at once.
bool WriteOneHive(HKEY root, int index) {
  const std::wstring me = std::to_wstring(index);
  for (int round = 0; round < kRounds; ++round) {
    const std::wstring n = std::to_wstring(round);
    // The length encodes the round and the letter the writer: writer 1 in round 3 stores 5003
    // times "b". The parent can thus check a value's length from its name alone.
    const std::wstring long_text(5000 + round, static_cast<wchar_t>(L'a' + index));
    if (!WriteRegStringAt(root, L"Shared\\Deep\\Key", L"p" + me + L"-" + n, KEY_ALL_ACCESS,
                          long_text) ||
        !WriteRegDwordAt(root, L"shared\\deep\\KEY", L"Last", KEY_ALL_ACCESS,
                         static_cast<uint32_t>(round)) ||
        !WriteRegStringAt(root, L"Own" + me + L"\\Tree\\Leaf", L"v", KEY_ALL_ACCESS, n) ||
        !DeleteRegTreeAt(root, L"Own" + me, L"Tree", KEY_ALL_ACCESS)) {
      return false;
    }
    // Opened without the create flag, so the read-back depends on the key the writes above made.
    // The value is then asked for as "P" though written as "p", which also tests case folding
    // under load.
    const HKEY key = OpenOrCreateRegKey(root, L"Shared\\Deep\\Key", KEY_READ, false);
    const bool reads_back = ReadRegString(key, L"P" + me + L"-" + n) == long_text;
    CloseRegKey(key);
    if (!reads_back) return false;
  }
  return true;
}

// The constants exist for their initializers, which register the roles during static
// initialization. The role strings must match those in the test's table below.
const bool kUserWriter = RegisterChildRole(
    "registry-user-writer", [](int i) { return WriteOneHive(HKEY_CURRENT_USER, i); });
const bool kMachineWriter = RegisterChildRole(
    "registry-machine-writer", [](int i) { return WriteOneHive(HKEY_LOCAL_MACHINE, i); });

// Several processes start together on one hive that does not exist yet.
// Nothing may be lost or duplicated and the database must stay sound.
TEST_F(RegistryConcurrency, ProcessesWritingOneHiveAtOnceKeepItIntact) {
  const struct {
    HKEY root;
    const char* role;
  } hives[] = {{HKEY_CURRENT_USER, "registry-user-writer"},
               {HKEY_LOCAL_MACHINE, "registry-machine-writer"}};
  for (const auto& [root, role] : hives) {
    const bool all_ok = RunChildProcesses(role, kProcesses);
    EXPECT_TRUE(all_ok);

    std::vector<std::pair<std::wstring, std::wstring>> strings;
    ASSERT_TRUE(EnumRegStrings(root, L"Shared\\Deep\\Key", KEY_READ, strings));
    // 3 writers times 25 rounds give 75 distinct names. Fewer means a lost write, more a
    // duplicated one.
    EXPECT_EQ(strings.size(), static_cast<size_t>(kProcesses * kRounds));
    for (const auto& [name, text] : strings) {
      // The round follows the dash: "p2-13" gives 13, so 5013 characters are expected.
      const int round = std::stoi(name.substr(name.find(L'-') + 1));
      EXPECT_EQ(text.size(), static_cast<size_t>(5000 + round)) << name;
    }
    // Each writer stores its rounds in ascending order, so whichever writes last of all leaves 24.
    EXPECT_EQ(ReadRegDwordAt(root, L"Shared\\Deep\\Key", L"Last", KEY_READ),
              static_cast<uint32_t>(kRounds - 1));
    const HKEY top = OpenOrCreateRegKey(root, L"", KEY_READ, false);
    std::vector<std::wstring> names;
    ASSERT_TRUE(EnumRegSubKeys(top, names));
    CloseRegKey(top);
    // A second "Shared" here would mean that two processes had each created the key, or that the
    // other spelling was taken for a different one.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Own0", L"Own1", L"Own2", L"Shared"}));
    // Every round ends by deleting "Tree", so each private key remains but has nothing below it.
    for (int i = 0; i < kProcesses; ++i) {
      const HKEY own = OpenOrCreateRegKey(root, L"Own" + std::to_wstring(i), KEY_READ, false);
      std::vector<std::wstring> below;
      EXPECT_TRUE(EnumRegSubKeys(own, below));
      EXPECT_TRUE(below.empty());
      CloseRegKey(own);
    }
  }
  EXPECT_EQ(IntegrityCheck(HiveFilePath(Hive::CurrentUser)), "ok");
  EXPECT_EQ(IntegrityCheck(HiveFilePath(Hive::LocalMachine)), "ok");
}

// Threads of one process each use their own connection; handles opened on
// one thread work on another.
TEST_F(RegistryConcurrency, ThreadsShareHandlesAndHives) {
  const HKEY shared = OpenOrCreateRegKey(HKEY_CURRENT_USER, L"Threads", KEY_ALL_ACCESS, true);
  ASSERT_NE(shared, nullptr);
  std::vector<std::thread> threads;
  // Ints rather than bools: vector<bool> packs its elements into shared words, and threads setting
  // neighbouring ones would race.
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      bool all = true;
      for (int i = 0; i < 25; ++i) {
        const std::wstring name = L"t" + std::to_wstring(t) + L"-" + std::to_wstring(i);
        // After a first failure the && skips the remaining writes, so the count at the end falls
        // short as well.
        all = all && WriteRegDword(shared, name, static_cast<uint32_t>(i)) &&
              ReadRegDword(shared, name) == static_cast<uint32_t>(i);
      }
      ok[t] = all ? 1 : 0;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ok, std::vector<int>(4, 1));
  std::vector<std::pair<std::wstring, uint32_t>> dwords;
  ASSERT_TRUE(EnumRegDwords(HKEY_CURRENT_USER, L"Threads", KEY_READ, dwords));
  EXPECT_EQ(dwords.size(), 100u);
  CloseRegKey(shared);
}

}  // namespace
