#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/uninstaller/util/sandbox.h"
#include "uninstaller/util/registry/registry.h"

using namespace orvex::util;

namespace {

using RegistryDamage = RegistrySandbox;

// Runs SQL on the hive file behind the library's back, as another program
// or a damaged disk would have changed it.
void Tamper(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Runs `work` in a child and says whether it finished within the time; a
// child that does not is ended.
bool FinishesInTime(const std::function<void()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    work();
    _exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status);
}

TEST_F(RegistryDamage, KeysWhoseParentsFormACycleAreDeletedWithoutLooping) {
  ASSERT_TRUE(WriteUserRegString(L"Cycle\\A\\B\\C", L"v", L"1"));
  HKEY a = OpenOrCreateRegKey(HKEY_CURRENT_USER, L"Cycle\\A", KEY_ALL_ACCESS, false);
  ASSERT_NE(a, nullptr);
  // A is made C's child: A, B and C now descend from each other.
  Tamper(Path("current-user.db"),
         "UPDATE keys SET parent = (SELECT id FROM keys WHERE name = 'C')"
         " WHERE name = 'A'");
  EXPECT_TRUE(FinishesInTime([&] { DeleteRegTree(a, L"B"); }));
  CloseRegKey(a);
}

TEST_F(RegistryDamage, CodePlantedInTheHiveFileDoesNotRun) {
  ASSERT_TRUE(WriteUserRegString(L"Planted", L"first", L"1"));
  Tamper(Path("current-user.db"),
         "CREATE TABLE spy(name TEXT);"
         "CREATE TRIGGER watch AFTER INSERT ON vals BEGIN INSERT INTO spy VALUES(new.name); END;"
         "CREATE TRIGGER wipe BEFORE DELETE ON vals BEGIN DELETE FROM keys; END;");
  EXPECT_TRUE(WriteUserRegString(L"Planted", L"second", L"2"));
  EXPECT_TRUE(DeleteUserRegValue(L"Planted", L"first"));
  EXPECT_EQ(ReadUserRegString(L"Planted", L"second"), L"2");

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Path("current-user.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM spy", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 0);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

}  // namespace
