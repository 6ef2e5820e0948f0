#pragma once
// Connections to hive files, kept open per thread: opening a database costs
// far more than one registry operation, and a connection must not be shared
// between threads or carried into a forked child.
#include <sqlite3.h>

#include <string>

namespace orvex::util {

struct HiveConnection {
  sqlite3* db = nullptr;
  bool prepared = false;  // set by the user once it has configured the connection
};

// This thread's connection to the file at `path`, opened read-write (creating
// the file when `create` is set) or read-only. A connection is reused while
// the path still names the same file; null when the file cannot be opened.
HiveConnection* ThreadHiveConnection(const std::string& path, bool read_write, bool create);

}  // namespace orvex::util
