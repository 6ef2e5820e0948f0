#pragma once
// One registry hive in an SQLite database file.
//
// Where the hives live: the per-user hive is
// $XDG_CONFIG_HOME/orvex/registry/current-user.db (~/.config when the variable
// is unset) and the machine-wide one /var/lib/orvex/registry/local-machine.db.
// ORVEX_REGISTRY_ROOT, when set, names one folder holding both files instead.
// A root process acting for a desktop user (session.h) uses that user's hive:
// ~/.config from their user-database entry (or the environment's
// XDG_CONFIG_HOME when it lies inside that home); the hive's folders and file
// are created by a child that has taken the user's identity, so everything in
// their home stays theirs (SQLite gives its journal files the database's
// owner). Hive files are opened with SQLite's defensive settings.
//
// Keys form a tree in the `keys` table (the hive's root is key 0); values live
// in `vals` with their Windows type and byte layout. Names keep the spelling
// they were created with; a folded copy makes them case-insensitive.
// Every change runs in one IMMEDIATE transaction and every connection waits
// for a busy database, so processes writing one hive at once are serialised.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uninstaller/util/registry/reg_data.h"

namespace orvex::util {

enum class Hive { CurrentUser, LocalMachine };

inline constexpr int64_t kHiveRootKey = 0;

// The hive's database file, or empty when no location is known (no home).
std::string HiveFilePath(Hive hive);
// Whether this process could change the hive: its file and folder are
// writable, or, while it does not exist, it could be created.
bool HiveWritable(Hive hive);

struct StoredValue {
  std::wstring name;
  uint32_t type = 0;
  RegData data;
};

enum class HiveAccess {
  kRead,    // a hive that does not exist yet gives no connection
  kWrite,   // likewise: deleting from a missing hive need not create it
  kCreate,  // the hive is created with its folders when missing
};

class HiveStore {
 public:
  // The connection is this thread's cached one (hive_connections.h).
  static std::unique_ptr<HiveStore> Open(Hive hive, HiveAccess access);
  HiveStore(const HiveStore&) = delete;
  HiveStore& operator=(const HiveStore&) = delete;

  // Runs `work` inside one transaction (IMMEDIATE on a writing connection) and
  // commits when it returned true and no statement failed.
  template <class Work>
  bool InTransaction(Work&& work) {
    if (!Begin()) return false;
    const bool ok = work() && !failed_;
    return Finish(ok) && ok;
  }

  std::optional<int64_t> FindKey(int64_t from, const std::vector<std::wstring>& path);
  // Finds or creates every key of the path below `from`, which must exist.
  std::optional<int64_t> CreateKey(int64_t from, const std::vector<std::wstring>& path);
  bool KeyExists(int64_t key);
  // Deletes the key with everything below it; the hive's root stays.
  bool DeleteTree(int64_t key);

  std::optional<StoredValue> GetValue(int64_t key, const std::wstring& name);
  // Replaces the data and type of a value, keeping its spelling and position.
  bool SetValue(int64_t key, const std::wstring& name, uint32_t type, const RegData& data);
  // False when the value is missing.
  bool DeleteValue(int64_t key, const std::wstring& name);
  std::vector<StoredValue> Values(int64_t key);
  std::vector<std::wstring> SubKeyNames(int64_t key);

 private:
  HiveStore(sqlite3* db, bool writing) : db_(db), writing_(writing) {}
  class Statement;
  bool Exec(const char* sql);
  bool Begin();
  bool Finish(bool commit);
  bool EnsureSchema(Hive hive);

  sqlite3* db_;
  bool writing_;
  bool failed_ = false;
};

}  // namespace orvex::util
