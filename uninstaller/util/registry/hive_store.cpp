#include "uninstaller/util/registry/hive_store.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "uninstaller/util/paths/os_path.h"
#include "uninstaller/util/process/shell_user.h"
#include "uninstaller/util/process/user_identity.h"
#include "uninstaller/util/registry/hive_connections.h"
#include "uninstaller/util/registry/name_fold.h"
#include "uninstaller/util/text/convert.h"

namespace orvex::util {

namespace {

// How long an operation waits for another process's transaction to finish,
// checking again every few milliseconds: SQLite's own busy handler backs off
// to 100 ms sleeps, which makes short registry writes queue for far longer
// than they take.
constexpr int kBusyTimeoutMs = 15000;
constexpr int kBusyPollMs = 2;

int PollWhileBusy(void*, int attempts) {
  if (attempts * kBusyPollMs >= kBusyTimeoutMs) return 0;
  ::usleep(kBusyPollMs * 1000);
  return 1;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir) {
    home = found->pw_dir;
  }
  return home;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Creates each missing folder of the path with `mode`, whatever the umask (an
// installer run with umask 077 still leaves a machine hive everyone can
// read); folders that existed keep their mode.
void MakeFolders(const std::string& folder, mode_t mode) {
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && !Exists(part) && ::mkdir(part.c_str(), mode) == 0) {
      ::chmod(part.c_str(), mode);
    }
    if (slash == std::string::npos) return;
  }
}

// The machine hive's file, made readable to everyone before the database
// library creates it under the caller's umask; its journal takes the same mode.
void CreateReadableFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ::fchmod(fd, 0644);
  ::close(fd);
}

bool CanWriteInto(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

// The desktop user a root process works for (see session.h): their hive is
// HKEY_CURRENT_USER, as it is for the programs they run themselves.
std::optional<ProcessToken> DesktopUserOfRoot() {
  if (::geteuid() != 0) return std::nullopt;
  const auto uid = process_detail::FindShellUserId();
  if (!uid || *uid == 0) return std::nullopt;
  return process_detail::TokenForUser(*uid);
}

// The user's configuration folder: their XDG_CONFIG_HOME when the caller's
// environment names one inside their home (sudo may pass theirs on), else
// ~/.config from the home their user-database entry names.
std::string ConfigFolderOf(const ProcessToken& user) {
  const std::string home = ToOsPath(user.homeFolder);
  if (home.size() < 2 || home[0] != '/') return {};
  const std::string config = Env("XDG_CONFIG_HOME");
  if (config.starts_with(home + "/") && config.find("/..") == std::string::npos) return config;
  return home + "/.config";
}

// Makes the hive's missing folders and an empty database file as the user
// who owns them, in a child that has taken that user's identity: root then
// creates nothing in their home, and a link they placed on the way leads
// nowhere they could not write themselves.
bool CreateAsUser(const ProcessToken& user, const std::string& file) {
  std::vector<std::string> folders;  // prepared here: the child only makes system calls
  const std::string folder = FolderOf(file);
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    folders.push_back(folder.substr(0, slash));
    if (slash == std::string::npos) break;
  }
  std::vector<gid_t> groups(user.groups.begin(), user.groups.end());
  if (groups.empty()) groups.push_back(user.gid);
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(user.gid) != 0 ||
        ::setuid(user.uid) != 0) {
      ::_exit(1);
    }
    for (const std::string& part : folders) ::mkdir(part.c_str(), 0700);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::_exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string HiveFilePath(Hive hive) {
  const char* file = hive == Hive::CurrentUser ? "current-user.db" : "local-machine.db";
  const std::string moved = Env("ORVEX_REGISTRY_ROOT");
  if (!moved.empty()) return moved + "/" + file;
  if (hive == Hive::LocalMachine) return std::string("/var/lib/orvex/registry/") + file;
  if (const auto user = DesktopUserOfRoot()) {
    const std::string config = ConfigFolderOf(*user);
    return config.empty() ? std::string() : config + "/orvex/registry/" + file;
  }
  std::string config = Env("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') {  // a relative value is to be ignored
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    config = home + "/.config";
  }
  return config + "/orvex/registry/" + file;
}

bool HiveWritable(Hive hive) {
  const std::string path = HiveFilePath(hive);
  if (path.empty()) return false;
  std::string folder = FolderOf(path);
  if (Exists(path)) return ::access(path.c_str(), W_OK) == 0 && CanWriteInto(folder);
  while (!Exists(folder) && folder != "/" && folder != ".") folder = FolderOf(folder);
  return CanWriteInto(folder);
}

// One prepared statement; any failure marks the store's transaction as failed.
class HiveStore::Statement {
 public:
  Statement(HiveStore& store, const char* sql) : store_(store) {
    if (sqlite3_prepare_v2(store.db_, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail();
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, int64_t number) {
    if (stmt_ && sqlite3_bind_int64(stmt_, index, number) != SQLITE_OK) Fail();
    return *this;
  }
  Statement& Bind(int index, const std::string& text) {
    if (text.size() > INT_MAX) {
      Fail();
      return *this;
    }
    if (stmt_ && sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT) != SQLITE_OK) {
      Fail();
    }
    return *this;
  }
  Statement& Bind(int index, const RegData& data) {
    // A null pointer would bind SQL NULL; an empty value is a zero-length blob.
    static const uint8_t kNothing = 0;
    const void* bytes = data.empty() ? &kNothing : data.data();
    if (data.size() > INT_MAX) {
      Fail();
      return *this;
    }
    if (stmt_ && sqlite3_bind_blob(stmt_, index, bytes, static_cast<int>(data.size()),
                                   SQLITE_TRANSIENT) != SQLITE_OK) {
      Fail();
    }
    return *this;
  }

  // True while there is a row; false when done or failed.
  bool Row() {
    if (!stmt_) return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail();
    return false;
  }
  bool Run() {
    Row();
    return stmt_ && !store_.failed_;
  }

  int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  std::wstring Text(int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? Utf8ToWide(text) : std::wstring();
  }
  RegData Blob(int column) {
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return bytes ? RegData(bytes, bytes + size) : RegData();
  }

 private:
  void Fail() { store_.failed_ = true; }

  HiveStore& store_;
  sqlite3_stmt* stmt_ = nullptr;
};

std::unique_ptr<HiveStore> HiveStore::Open(Hive hive, HiveAccess access) {
  const std::string path = HiveFilePath(hive);
  if (path.empty()) return nullptr;
  const bool for_writing = access != HiveAccess::kRead;
  const auto desktop_user = hive == Hive::CurrentUser && Env("ORVEX_REGISTRY_ROOT").empty()
                                ? DesktopUserOfRoot()
                                : std::nullopt;
  if (access == HiveAccess::kCreate && desktop_user) {
    if (!Exists(path) && !CreateAsUser(*desktop_user, path)) return nullptr;
  } else if (access == HiveAccess::kCreate) {
    MakeFolders(FolderOf(path), hive == Hive::CurrentUser ? 0700 : 0755);
    if (hive == Hive::LocalMachine && !Exists(path)) CreateReadableFile(path);
  } else if (!Exists(path)) {
    return nullptr;
  }
  const bool read_write = for_writing || HiveWritable(hive);
  HiveConnection* connection =
      ThreadHiveConnection(path, read_write, access == HiveAccess::kCreate);
  if (!connection) return nullptr;
  std::unique_ptr<HiveStore> store(new HiveStore(connection->db, for_writing));
  if (!connection->prepared) {
    sqlite3_busy_handler(connection->db, PollWhileBusy, nullptr);
    if (hive == Hive::CurrentUser) {
      // In write-ahead mode a commit without its own flush cannot corrupt the
      // file; at worst a power cut loses the newest changes, as a registry
      // flushed lazily would.
      sqlite3_exec(connection->db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    // A reader cannot create the tables; it finds them missing until a writer has.
    if (read_write && !store->EnsureSchema(hive)) return nullptr;
    connection->prepared = true;
  }
  return store;
}

bool HiveStore::Exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  failed_ = true;
  return false;
}

bool HiveStore::Begin() {
  failed_ = false;
  return Exec(writing_ ? "BEGIN IMMEDIATE" : "BEGIN");
}

bool HiveStore::Finish(bool commit) {
  if (commit && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

bool HiveStore::EnsureSchema(Hive hive) {
  // Write-ahead logging lets readers go on while a writer works. The machine
  // hive keeps a rollback journal: WAL readers must write the shared-memory
  // file, and users read that hive from a folder only root may write.
  if (hive == Hive::CurrentUser)
    sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  {
    Statement version(*this, "PRAGMA user_version");
    if (version.Row() && version.Int(0) == 1) return true;
  }
  return InTransaction([&] {
    return Exec(
               "CREATE TABLE IF NOT EXISTS keys("
               " id INTEGER PRIMARY KEY AUTOINCREMENT,"
               " parent INTEGER NOT NULL,"
               " name TEXT NOT NULL,"
               " fold TEXT NOT NULL,"
               " UNIQUE(parent, fold))") &&
           Exec(
               "CREATE TABLE IF NOT EXISTS vals("
               " key INTEGER NOT NULL,"
               " name TEXT NOT NULL,"
               " fold TEXT NOT NULL,"
               " type INTEGER NOT NULL,"
               " data BLOB NOT NULL,"
               " UNIQUE(key, fold))") &&
           Exec("PRAGMA user_version=1");
  });
}

bool HiveStore::KeyExists(int64_t key) {
  if (key == kHiveRootKey) return true;
  Statement find(*this, "SELECT 1 FROM keys WHERE id = ?1");
  return find.Bind(1, key).Row();
}

std::optional<int64_t> HiveStore::FindKey(int64_t from, const std::vector<std::wstring>& path) {
  if (!KeyExists(from)) return std::nullopt;
  int64_t key = from;
  for (const auto& name : path) {
    Statement find(*this, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
    if (!find.Bind(1, key).Bind(2, FoldName(name)).Row()) return std::nullopt;
    key = find.Int(0);
  }
  return key;
}

std::optional<int64_t> HiveStore::CreateKey(int64_t from, const std::vector<std::wstring>& path) {
  if (!KeyExists(from)) return std::nullopt;
  int64_t key = from;
  for (const auto& name : path) {
    const std::string fold = FoldName(name);
    Statement find(*this, "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
    if (find.Bind(1, key).Bind(2, fold).Row()) {
      key = find.Int(0);
      continue;
    }
    Statement insert(*this, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
    if (!insert.Bind(1, key).Bind(2, WideToUtf8(name)).Bind(3, fold).Run()) return std::nullopt;
    key = sqlite3_last_insert_rowid(db_);
  }
  return key;
}

bool HiveStore::DeleteTree(int64_t key) {
  if (key == kHiveRootKey || !KeyExists(key)) return false;
  static constexpr char kTree[] =
      // UNION, not UNION ALL: a damaged file whose parents form a cycle then
      // yields each key once instead of for ever.
      " IN (WITH RECURSIVE tree(id) AS (SELECT ?1 UNION"
      " SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) SELECT id FROM tree)";
  Statement values(*this, (std::string("DELETE FROM vals WHERE key") + kTree).c_str());
  if (!values.Bind(1, key).Run()) return false;
  Statement keys(*this, (std::string("DELETE FROM keys WHERE id") + kTree).c_str());
  return keys.Bind(1, key).Run();
}

std::optional<StoredValue> HiveStore::GetValue(int64_t key, const std::wstring& name) {
  Statement get(*this, "SELECT name, type, data FROM vals WHERE key = ?1 AND fold = ?2");
  if (!get.Bind(1, key).Bind(2, FoldName(name)).Row()) return std::nullopt;
  return StoredValue{get.Text(0), static_cast<uint32_t>(get.Int(1)), get.Blob(2)};
}

bool HiveStore::SetValue(int64_t key, const std::wstring& name, uint32_t type,
                         const RegData& data) {
  if (!KeyExists(key)) return false;
  Statement set(*this,
                "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
  return set.Bind(1, key)
      .Bind(2, WideToUtf8(name))
      .Bind(3, FoldName(name))
      .Bind(4, static_cast<int64_t>(type))
      .Bind(5, data)
      .Run();
}

bool HiveStore::DeleteValue(int64_t key, const std::wstring& name) {
  Statement remove(*this, "DELETE FROM vals WHERE key = ?1 AND fold = ?2");
  return remove.Bind(1, key).Bind(2, FoldName(name)).Run() && sqlite3_changes(db_) > 0;
}

std::vector<StoredValue> HiveStore::Values(int64_t key) {
  std::vector<StoredValue> values;
  Statement list(*this, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid");
  list.Bind(1, key);
  while (list.Row()) {
    values.push_back({list.Text(0), static_cast<uint32_t>(list.Int(1)), list.Blob(2)});
  }
  return values;
}

std::vector<std::wstring> HiveStore::SubKeyNames(int64_t key) {
  std::vector<std::wstring> names;
  Statement list(*this, "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold");
  list.Bind(1, key);
  while (list.Row()) names.push_back(list.Text(0));
  return names;
}

}  // namespace orvex::util
