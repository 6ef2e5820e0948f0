#pragma once
// The known-folder table the host and the uninstaller's utility library both
// follow (host/core/system/known_folders.tsv: name, GUID, CSIDL, Linux
// folder), read for tests that hold each implementation to it.
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvex::testing {

struct KnownFolderRow {
  std::string name, guid, csidl, linuxFolder;
};

inline std::vector<KnownFolderRow> ReadKnownFolderTable(const std::string& sourceDir) {
  std::ifstream table(sourceDir + "/host/core/system/known_folders.tsv");
  if (!table) throw std::runtime_error("known_folders.tsv cannot be read");
  std::vector<KnownFolderRow> rows;
  std::string line;
  std::getline(table, line);  // heading
  while (std::getline(table, line)) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
    cells.resize(4);
    rows.push_back({cells[0], cells[1], cells[2], cells[3]});
  }
  return rows;
}

// Where a row's Linux cell points for the given base folders. A user
// directory ("XDG_..._DIR") is looked up with `userDir`.
template <typename UserDir>
std::string ExpectedKnownFolder(const KnownFolderRow& row, const std::string& home,
                                const std::string& configHome, const std::string& dataHome,
                                const std::string& cacheHome, UserDir userDir) {
  const std::string& where = row.linuxFolder;
  struct Base {
    const char* prefix;
    const std::string& folder;
  };
  if (where.empty() || where[0] == '(') return "";
  if (where[0] == '/') return where;
  for (const Base& base : {Base{"$XDG_CONFIG_HOME", configHome}, Base{"$XDG_DATA_HOME", dataHome},
                           Base{"$XDG_CACHE_HOME", cacheHome}, Base{"$HOME", home}}) {
    const std::string prefix = base.prefix;
    if (where.rfind(prefix, 0) == 0) return base.folder + where.substr(prefix.size());
  }
  return userDir(where);
}

}  // namespace orvex::testing
