/*
 * Writes the starter application from a table of names and texts built into the program.
 * WriteStarter goes through the table twice, first to look for files already there and then to
 * write, so a refusal leaves the folder untouched.
 */
#include "tools/pack/pack_init.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace orvex::pack {

namespace fs = std::filesystem;

const std::vector<std::pair<std::string_view, std::string_view>>& StarterFiles() {
  static const std::vector<std::pair<std::string_view, std::string_view>> files = {
#include "starter_files.inc"
  };
  return files;
}

std::vector<std::string> WriteStarter(const std::string& folder) {
  const fs::path root(folder);
  if (fs::exists(root) && !fs::is_directory(root))
    throw std::runtime_error(folder + " exists and is not a folder");
  for (const auto& [name, text] : StarterFiles()) {
    if (fs::exists(root / name))
      throw std::runtime_error((root / name).string() + " already exists; nothing was written");
  }
  fs::create_directories(root);
  std::vector<std::string> written;
  for (const auto& [name, text] : StarterFiles()) {
    const fs::path path = root / name;
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes what is still buffered, so the check after it also catches a late failure
    // such as a full disk.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
    written.emplace_back(name);
  }
  return written;
}

}  // namespace orvex::pack
