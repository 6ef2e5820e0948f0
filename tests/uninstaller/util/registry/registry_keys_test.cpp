/*
 * Checks how keys behave: opening and creating them through handles, access rights, tree deletion,
 * listing order, and where the hive files lie. Most tests work on fresh hives in the sandbox
 * folder, make keys through the public calls and then look again through another handle, another
 * spelling or SQLite itself. The location test only asks for paths while it changes the
 * environment. The last test prepares a read-only machine hive and lets a child process without
 * root's rights try to read and change it.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "tests/uninstaller/util/registry/child_processes.h"
#include "tests/uninstaller/util/sandbox.h"
#include "uninstaller/util/registry/hive_store.h"
#include "uninstaller/util/registry/registry.h"

using namespace orvex::util;

namespace {

using RegistryKeys = RegistrySandbox;

// Lists the direct children of a key. A key that cannot be opened gives the same empty list as one
// without children, so an empty result does not prove that the key exists.
std::vector<std::wstring> SubKeys(HKEY root, const std::wstring& subkey) {
  std::vector<std::wstring> names;
  const HKEY key = OpenOrCreateRegKey(root, subkey, KEY_READ, false);
  if (key) EnumRegSubKeys(key, names);
  CloseRegKey(key);
  return names;
}

TEST_F(RegistryKeys, OpenCreateAndCloseHandles) {
  // Without the create flag a missing path gives null. The next call creates all three levels at
  // once.
  EXPECT_EQ(OpenOrCreateRegKey(HKEY_CURRENT_USER, L"A\\B", KEY_ALL_ACCESS, false), nullptr);
  const HKEY created = OpenOrCreateRegKey(HKEY_CURRENT_USER, L"A\\B\\C", KEY_ALL_ACCESS, true);
  ASSERT_NE(created, nullptr);
  ASSERT_TRUE(WriteRegString(created, L"v", L"1"));
  // Relative opens, another spelling, an empty subkey and one trailing "\".
  const HKEY parent = OpenOrCreateRegKey(HKEY_CURRENT_USER, L"a\\b", KEY_ALL_ACCESS, false);
  ASSERT_NE(parent, nullptr);
  const HKEY child = OpenOrCreateRegKey(parent, L"c\\", KEY_READ, false);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(ReadRegString(child, L"V"), L"1");
  const HKEY same = OpenOrCreateRegKey(child, L"", KEY_READ, false);
  EXPECT_EQ(ReadRegString(same, L"v"), L"1");
  // Malformed paths open nothing.
  for (const wchar_t* bad : {L"\\A", L"A\\\\B", L"\\"}) {
    EXPECT_EQ(OpenOrCreateRegKey(HKEY_CURRENT_USER, bad, KEY_ALL_ACCESS, true), nullptr) << bad;
  }
  // The malformed paths were tried with the create flag on, so this also shows that none of them
  // left a partial key behind. Only "A" from the first creation is there.
  EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, L""), std::vector<std::wstring>{L"A"});
  for (HKEY h : {created, parent, child, same}) EXPECT_TRUE(CloseRegKey(h));
  // A closed or made-up handle fails every operation.
  EXPECT_EQ(ReadRegString(child, L"v"), L"");
  EXPECT_FALSE(WriteRegString(created, L"v", L"2"));
  EXPECT_EQ(OpenOrCreateRegKey(created, L"D", KEY_ALL_ACCESS, true), nullptr);
  const HKEY made_up = reinterpret_cast<HKEY>(uintptr_t{0x1234567});
  EXPECT_EQ(ReadRegDword(made_up, L"v"), 0u);
  EXPECT_FALSE(DeleteRegTree(made_up, L"A"));
  // Closing reports success even for a handle that was never opened, unlike the reads and writes
  // above.
  EXPECT_TRUE(CloseRegKey(made_up));
}

TEST_F(RegistryKeys, RootsExistBeforeTheirHiveFile) {
  // The create flag is off and no file exists yet, but a root still opens and behaves as an empty
  // key.
  const HKEY root = OpenOrCreateRegKey(HKEY_LOCAL_MACHINE, L"", KEY_READ, false);
  ASSERT_NE(root, nullptr);
  std::vector<std::wstring> names;
  EXPECT_TRUE(EnumRegSubKeys(root, names));
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(ReadRegString(root, L"x"), L"");
  CloseRegKey(root);
  // Opening, listing and reading must not create the file as a side effect; looking at a hive
  // leaves the disk as it was.
  EXPECT_FALSE(std::filesystem::exists(HiveFilePath(Hive::LocalMachine)));
}

TEST_F(RegistryKeys, HandlesAllowOnlyTheirAccess) {
  ASSERT_TRUE(WriteUserRegString(L"Acc", L"v", L"1"));
  const HKEY reader = OpenOrCreateRegKey(HKEY_CURRENT_USER, L"Acc", KEY_READ, false);
  // The right to set values alone, without the right to read them or to list subkeys.
  const HKEY writer = OpenOrCreateRegKey(HKEY_CURRENT_USER, L"Acc", KEY_SET_VALUE, false);
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(writer, nullptr);
  EXPECT_FALSE(WriteRegString(reader, L"v", L"2"));
  EXPECT_FALSE(DeleteRegValue(reader, L"v"));
  EXPECT_EQ(OpenOrCreateRegKey(reader, L"Sub", KEY_ALL_ACCESS, true), nullptr);  // no create right
  EXPECT_EQ(ReadRegString(writer, L"v"), L"");                                   // no query right
  // Writing through one handle shows at once through the other, so the refusals above come from
  // the handle's rights and not from the key.
  EXPECT_TRUE(WriteRegString(writer, L"v", L"3"));
  EXPECT_EQ(ReadRegString(reader, L"v"), L"3");
  std::vector<std::wstring> names;
  EXPECT_FALSE(EnumRegSubKeys(writer, names));
  // The requested access also binds the one-call helpers: asking for KEY_READ makes the write
  // fail, and the value stays "3".
  EXPECT_FALSE(WriteRegStringAt(HKEY_CURRENT_USER, L"Acc", L"v", KEY_READ, L"4"));
  EXPECT_EQ(ReadUserRegString(L"Acc", L"v"), L"3");
  CloseRegKey(reader);
  CloseRegKey(writer);
}

TEST_F(RegistryKeys, DeleteTreeRemovesEverythingBelowAndNothingElse) {
  ASSERT_TRUE(WriteUserRegString(L"Root\\Gone\\Deep\\Deeper", L"v", L"1"));
  ASSERT_TRUE(WriteUserRegString(L"Root\\Gone", L"w", L"2"));
  ASSERT_TRUE(WriteUserRegString(L"Root\\Stays", L"x", L"3"));
  ASSERT_TRUE(WriteUserRegString(L"Root", L"y", L"4"));
  // Opened before the deletion, so that the test holds a handle whose key disappears beneath it.
  const HKEY deep =
      OpenOrCreateRegKey(HKEY_CURRENT_USER, L"Root\\Gone\\Deep", KEY_ALL_ACCESS, false);
  ASSERT_NE(deep, nullptr);

  // Both the parent and the subkey are given in another spelling, and the subkey has two more
  // levels and values below it.
  EXPECT_TRUE(DeleteRegTreeAt(HKEY_CURRENT_USER, L"root", L"GONE", KEY_ALL_ACCESS));
  EXPECT_EQ(OpenOrCreateRegKey(HKEY_CURRENT_USER, L"Root\\Gone", KEY_READ, false), nullptr);
  EXPECT_EQ(ReadUserRegString(L"Root\\Gone\\Deep\\Deeper", L"v"), L"");
  EXPECT_EQ(ReadUserRegString(L"Root\\Stays", L"x"), L"3");
  EXPECT_EQ(ReadUserRegString(L"Root", L"y"), L"4");
  EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, L"Root"), std::vector<std::wstring>{L"Stays"});

  // A handle to a deleted key stays dead; writing through it recreates nothing.
  EXPECT_FALSE(WriteRegString(deep, L"z", L"5"));
  // Creating a subkey through the dead handle must fail too; otherwise it would hang below a key
  // that no longer exists.
  EXPECT_EQ(OpenOrCreateRegKey(deep, L"New", KEY_ALL_ACCESS, true), nullptr);
  EXPECT_EQ(OpenOrCreateRegKey(HKEY_CURRENT_USER, L"Root\\Gone", KEY_READ, false), nullptr);
  CloseRegKey(deep);

  // Missing subkeys, a missing parent and an empty subkey change nothing.
  EXPECT_FALSE(DeleteRegTreeAt(HKEY_CURRENT_USER, L"Root", L"Gone", KEY_ALL_ACCESS));
  EXPECT_FALSE(DeleteRegTreeAt(HKEY_CURRENT_USER, L"Nowhere", L"Stays", KEY_ALL_ACCESS));
  // An empty subkey would mean the parent itself. It is refused, so a caller whose name turns out
  // empty does not wipe "Root" or, in the next line, the whole hive.
  EXPECT_FALSE(DeleteRegTreeAt(HKEY_CURRENT_USER, L"Root", L"", KEY_ALL_ACCESS));
  EXPECT_FALSE(DeleteRegTree(HKEY_CURRENT_USER, L""));
  EXPECT_EQ(ReadUserRegString(L"Root\\Stays", L"x"), L"3");
  EXPECT_TRUE(DeleteRegTree(HKEY_CURRENT_USER, L"ROOT"));
  EXPECT_TRUE(SubKeys(HKEY_CURRENT_USER, L"").empty());
}

TEST_F(RegistryKeys, SubkeysListAlphabeticallyWithoutRegardToCase) {
  // Created out of order on purpose. Ordering by character code would put "Delta" before "beta",
  // as capitals come first; ignoring case puts "beta" between "Alpha" and "Delta". The accented
  // name sorts after all ASCII letters.
  for (const wchar_t* name : {L"beta", L"Alpha", L"gamma", L"\u00C9t\u00E9", L"Delta"}) {
    ASSERT_NE(
        OpenOrCreateRegKey(HKEY_CURRENT_USER, std::wstring(L"List\\") + name, KEY_ALL_ACCESS, true),
        nullptr);
  }
  // Non-ASCII names fold too: this opens the key created above.
  const HKEY accented =
      OpenOrCreateRegKey(HKEY_CURRENT_USER, L"list\\\u00C9T\u00C9", KEY_READ, false);
  EXPECT_NE(accented, nullptr);
  CloseRegKey(accented);
  EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, L"List"),
            (std::vector<std::wstring>{L"Alpha", L"beta", L"Delta", L"gamma", L"\u00C9t\u00E9"}));
}

TEST_F(RegistryKeys, HivesAreSqliteFilesUnderTheMovedRoot) {
  ASSERT_TRUE(WriteUserRegString(L"K", L"v", L"1"));
  ASSERT_TRUE(WriteRegStringAt(HKEY_LOCAL_MACHINE, L"K", L"v", KEY_ALL_ACCESS, L"2"));
  EXPECT_EQ(HiveFilePath(Hive::CurrentUser), Path("current-user.db"));
  EXPECT_EQ(HiveFilePath(Hive::LocalMachine), Path("local-machine.db"));
  for (const char* file : {"current-user.db", "local-machine.db"}) {
    sqlite3* db = nullptr;
    // Opened read-only, so a missing file fails the test instead of being created empty by SQLite.
    ASSERT_EQ(sqlite3_open_v2(Path(file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM vals", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // One value was written to each hive, so a count of 1 in both files shows that neither write
    // went to the other.
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1) << file;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
}

// Uses no fixture, because the sandbox moves the hives and the defaults would not show. The
// answers change within one process, so the paths must follow the environment at each call.
TEST(RegistryLocation, DefaultsFollowTheXdgRules) {
  ScopedEnv unmoved("ORVEX_REGISTRY_ROOT", std::nullopt);
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(HiveFilePath(Hive::CurrentUser), "/cfg/orvex/registry/current-user.db");
  }
  ScopedEnv home("HOME", "/home/someone");
  {
    // The XDG rules allow only absolute paths here, so a relative one is ignored and the folder
    // under HOME is used.
    ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(HiveFilePath(Hive::CurrentUser),
              "/home/someone/.config/orvex/registry/current-user.db");
  }
  ScopedEnv noConfig("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(HiveFilePath(Hive::CurrentUser),
            "/home/someone/.config/orvex/registry/current-user.db");
  EXPECT_EQ(HiveFilePath(Hive::LocalMachine), "/var/lib/orvex/registry/local-machine.db");
  // The override beats both defaults and puts the two files side by side directly in the given
  // folder.
  ScopedEnv moved("ORVEX_REGISTRY_ROOT", "/moved");
  EXPECT_EQ(HiveFilePath(Hive::CurrentUser), "/moved/current-user.db");
  EXPECT_EQ(HiveFilePath(Hive::LocalMachine), "/moved/local-machine.db");
}

// A user who may not write the machine-wide hive still reads it, and asking
// for a writing right fails as it does without elevation. Root plays that user
// by dropping to "nobody" in the child.
bool ReadAsUnprivilegedUser(int) {
  // The group has to go first: once the user ID is dropped, the process may no longer change its
  // group. If either call fails the child reports failure, since root passes over file modes and
  // would make the checks meaningless.
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return false;
  const HKEY read = OpenOrCreateRegKey(HKEY_LOCAL_MACHINE, L"Uninstall\\Orvex", KEY_READ, false);
  const bool reads = read && ReadRegString(read, L"DisplayName") == L"Orvex";
  CloseRegKey(read);
  // Reading must work while each way of changing the hive fails: opening with full access, the
  // one-call write, deleting a tree, and writing straight to the root.
  return reads &&
         OpenOrCreateRegKey(HKEY_LOCAL_MACHINE, L"Uninstall\\Orvex", KEY_ALL_ACCESS, false) ==
             nullptr &&
         !WriteRegStringAt(HKEY_LOCAL_MACHINE, L"Uninstall\\Orvex", L"DisplayName", KEY_ALL_ACCESS,
                           L"x") &&
         !DeleteRegTreeAt(HKEY_LOCAL_MACHINE, L"Uninstall", L"Orvex", KEY_READ) &&
         !WriteRegString(HKEY_LOCAL_MACHINE, L"x", L"y");
}
const bool kUnprivilegedReader =
    RegisterChildRole("registry-unprivileged-reader", ReadAsUnprivilegedUser);

TEST_F(RegistryKeys, UnwritableMachineHiveOpensForReadingOnly) {
  ASSERT_TRUE(WriteRegStringAt(HKEY_LOCAL_MACHINE, L"Uninstall\\Orvex", L"DisplayName",
                               KEY_ALL_ACCESS, L"Orvex"));
  ASSERT_EQ(::chmod(Path("local-machine.db").c_str(), 0444), 0);
  // Mode 0555 lets other users into the folder but takes away the right to create files there,
  // which includes SQLite's journal beside the hive.
  ASSERT_EQ(::chmod(sandbox_.Root().c_str(), 0555), 0);
  // The result is kept and checked only after the folder is writable again, so that cleaning up
  // can remove its contents.
  const bool as_user = RunChildProcesses("registry-unprivileged-reader", 1);
  ::chmod(sandbox_.Root().c_str(), 0700);
  EXPECT_TRUE(as_user);
  // The child tried to write this value at the root; it must not have arrived.
  EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, L"x"), L"");
}

}  // namespace
