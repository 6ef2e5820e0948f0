/*
 * Supplies the agent ID and the decrypt settings from Config.ini in the program's folder, with a
 * built-in default for each missing or empty entry. The agent ID is remembered for the life of the
 * process, while the decrypt settings are read from disk on each call.
 */
#include "host/core/project/orvex_settings.h"

#include <mutex>
#include <optional>

#include "host/core/log/program_location.h"
#include "host/core/text/ini_file.h"

namespace orvex {
namespace {

// The program's folder, not the resource folder: the installer writes it.
std::optional<IniFile> LoadConfigIni() { return IniFile::Load(ProgramFolder() / "Config.ini"); }

std::string ValueOr(const std::optional<IniFile>& ini, const char* section, const char* key,
                    const char* fallback) {
  std::string value = ini ? ini->GetString(section, key, "") : std::string();
  return value.empty() ? std::string(fallback) : value;
}

}  // namespace

std::string GetAgentID() {
  static std::mutex mutex;
  static std::string cached;
  std::lock_guard lock(mutex);
  if (cached.empty()) {
    // The fallback is kept too, so a Config.ini that appears later changes nothing until a
    // restart.
    cached = ValueOr(LoadConfigIni(), "Agent", "ID", kDefaultAgentId);
  }
  return cached;
}

DecryptSettings ReadDecryptSettings() {
  // Loaded once for both values, so key and IV come from the same state of the file.
  const auto ini = LoadConfigIni();
  return {ValueOr(ini, "Decrypt", "Key", kDefaultDecryptKey),
          ValueOr(ini, "Decrypt", "IV", kDefaultDecryptIV)};
}

}  // namespace orvex
