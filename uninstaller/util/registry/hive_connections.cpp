#include "uninstaller/util/registry/hive_connections.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace orvex::util {

namespace {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

struct CachedConnection {
  std::string path;
  bool read_write = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::unique_ptr<sqlite3, DbCloser> db;
  HiveConnection connection;
};

// Two hives, each read-write and read-only, plus room for a moved root.
constexpr size_t kMaxCached = 6;

struct ThreadCache {
  pid_t owner = ::getpid();
  std::vector<std::unique_ptr<CachedConnection>> entries;

  ~ThreadCache() {
    // A forked child inherits this thread's cache; closing the parent's
    // connections from the child could disturb the parent's locks.
    if (owner != ::getpid()) ForgetInherited();
  }

  void ForgetInherited() {
    for (auto& entry : entries) (void)entry->db.release();
    entries.clear();
    owner = ::getpid();
  }
};

ThreadCache& Cache() {
  thread_local ThreadCache cache;
  if (cache.owner != ::getpid()) cache.ForgetInherited();
  return cache;
}

bool SameFile(const CachedConnection& entry, const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_dev == entry.device && st.st_ino == entry.inode;
}

// A hive file is data another program (or a damaged disk) may have written:
// nothing in it may run code or bend the library's statements. No triggers
// or views act, schema functions count as untrusted, the schema cannot be
// written directly, damaged pages are found on reading, and the file is read,
// not mapped, so a file that shrinks cannot fault the process.
void Harden(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_exec(db, "PRAGMA cell_size_check=ON; PRAGMA mmap_size=0", nullptr, nullptr, nullptr);
}

}  // namespace

HiveConnection* ThreadHiveConnection(const std::string& path, bool read_write, bool create) {
  ThreadCache& cache = Cache();
  for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
    if ((*it)->path != path || (*it)->read_write != read_write) continue;
    if (SameFile(**it, path)) return &(*it)->connection;
    cache.entries.erase(it);  // the file was removed or replaced
    break;
  }
  int flags = SQLITE_OPEN_NOMUTEX | (read_write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
  if (read_write && create) flags |= SQLITE_OPEN_CREATE;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  auto entry = std::make_unique<CachedConnection>();
  entry->db.reset(raw);  // closes even a failed open
  struct stat st {};
  if (rc != SQLITE_OK || ::stat(path.c_str(), &st) != 0) return nullptr;
  entry->path = path;
  entry->read_write = read_write;
  entry->device = st.st_dev;
  entry->inode = st.st_ino;
  entry->connection.db = raw;
  Harden(raw);
  if (cache.entries.size() >= kMaxCached) cache.entries.erase(cache.entries.begin());
  cache.entries.push_back(std::move(entry));
  return &cache.entries.back()->connection;
}

}  // namespace orvex::util
