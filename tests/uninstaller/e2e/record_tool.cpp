// Writes and inspects install records for the end-to-end tests, through the
// same registry library the uninstaller reads them with.
//
//   uninstaller_record_tool write INSTALL NAME [user|machine] [STORAGE]
//   uninstaller_record_tool exists user|machine KEY      (exit 0 when the key exists)
//   uninstaller_record_tool set user|machine KEY NAME VALUE   (a string value)
//   uninstaller_record_tool get user|machine KEY NAME    (prints a string value)
#include <cstdio>
#include <string>

#include "uninstaller/app/core/product.h"
#include "uninstaller/util/registry/registry.h"
#include "uninstaller/util/text/convert.h"

namespace util = orvex::util;
namespace app = orvex::uninstaller;

// Picks a command from the first argument and a fixed argument count, so a known command with the
// wrong count ends at the usage text. Exit code 0 means done and 1 a missing key or failed write.
// Code 2 covers both wrong usage and an uninstall entry that write could not open.
int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "write" && argc >= 4) {
    const std::wstring install = util::Utf8ToWide(argv[2]);
    const std::wstring name = util::Utf8ToWide(argv[3]);
    const bool machine = argc > 4 && std::string(argv[4]) == "machine";
    // The user or machine choice does not reach these vendor values; it decides only the root of
    // the uninstall entry below.
    util::WriteUserRegString(app::kVendorKey, L"InstallLocation", install);
    util::WriteUserRegString(app::kVendorKey, L"DisplayVersion", L"1.0.0");
    if (argc > 5) util::WriteUserRegString(app::kVendorKey, L"Storage", util::Utf8ToWide(argv[5]));
    util::WriteUserRegString(app::kVendorParentKey + L"\\Other", L"kept", L"yes");
    const util::HKEY key =
        util::OpenOrCreateRegKey(machine ? util::HKEY_LOCAL_MACHINE : util::HKEY_CURRENT_USER,
                                 app::kUninstallEntry, util::KEY_ALL_ACCESS, true);
    // The vendor values are already written at this point and stay behind when the entry cannot be
    // opened.
    if (!key) return 2;
    util::WriteRegString(key, L"DisplayName", name);
    util::WriteRegString(key, L"InstallLocation", install);
    util::CloseRegKey(key);
    return 0;
  }
  if (command == "exists" && argc == 4) {
    const util::HKEY root =
        std::string(argv[2]) == "machine" ? util::HKEY_LOCAL_MACHINE : util::HKEY_CURRENT_USER;
    // The last argument is false here but true in write, since a query that created the key would
    // find it every time.
    const util::HKEY key =
        util::OpenOrCreateRegKey(root, util::Utf8ToWide(argv[3]), util::KEY_READ, false);
    if (!key) return 1;
    util::CloseRegKey(key);
    return 0;
  }
  if (command == "set" && argc == 6) {
    // Any word other than "machine" selects the user root, so a misspelt root raises no error.
    const util::HKEY root =
        std::string(argv[2]) == "machine" ? util::HKEY_LOCAL_MACHINE : util::HKEY_CURRENT_USER;
    return util::WriteRegStringAt(root, util::Utf8ToWide(argv[3]), util::Utf8ToWide(argv[4]),
                                  util::KEY_ALL_ACCESS, util::Utf8ToWide(argv[5]))
               ? 0
               : 1;
  }
  if (command == "get" && argc == 5) {
    const util::HKEY root =
        std::string(argv[2]) == "machine" ? util::HKEY_LOCAL_MACHINE : util::HKEY_CURRENT_USER;
    const util::HKEY key =
        util::OpenOrCreateRegKey(root, util::Utf8ToWide(argv[3]), util::KEY_READ, false);
    if (!key) return 1;
    const std::wstring value = util::ReadRegString(key, util::Utf8ToWide(argv[4]));
    util::CloseRegKey(key);
    // No newline is added, so a script receives just the value. Exit code 0 says that the key was
    // opened, not that the value held text.
    std::fputs(util::WideToUtf8(value).c_str(), stdout);
    return 0;
  }
  std::fputs("usage: uninstaller_record_tool write|exists|set|get ...\n", stderr);
  return 2;
}
