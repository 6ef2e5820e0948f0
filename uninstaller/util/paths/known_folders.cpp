/*
 * Translates numeric folder codes and GUIDs into Linux paths through one table. A lookup takes the
 * first row that matches and resolves it by the row's source: a fixed path, an XDG user directory,
 * an XDG base directory or the home folder. A row without a Linux counterpart gives the same empty
 * text as an unknown key. The named getters at the end look up by code and keep their first
 * non-empty answer for the life of the process, while the two lookup functions resolve the row
 * again on each call.
 */
#include "uninstaller/util/paths/known_folders.h"

#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cwctype>

#include "uninstaller/util/paths/cached_text.h"
#include "uninstaller/util/paths/os_path.h"

namespace orvex::util {

namespace {

// How a known folder is found on Linux.
enum class Source {
  kNone,     // no Linux counterpart, or a virtual shell folder
  kFixed,    // an absolute path
  kUserDir,  // an XDG user directory (g_get_user_special_dir)
  kBaseDir,  // an XDG base directory, optionally followed by a sub-path
  kHome,     // the home folder
};

// Selects both the environment variable and the fallback below the home folder in BaseDirPath, so
// a new value needs an entry in both places there.
enum class BaseDir { kConfig, kData, kCache };

// One row of the table. The source decides which of the later fields Resolve reads; the others
// just hold their defaults and mean nothing for that row.
struct KnownFolder {
  // Written with its braces, as SameGuid compares them too. Null in a row that can be found by its
  // code alone.
  const wchar_t* guid;
  int csidl;  // -1 when the folder has no numeric code
  Source source;
  const char* fixed_path = nullptr;
  GUserDirectory user_dir = G_USER_DIRECTORY_DESKTOP;
  BaseDir base = BaseDir::kConfig;
  // Appended to the base directory without a separator, so a sub-path that is not empty must start
  // with "/".
  const char* sub_path = "";
};

constexpr KnownFolder None(const wchar_t* guid, int csidl) { return {guid, csidl, Source::kNone}; }
constexpr KnownFolder Fixed(const wchar_t* guid, int csidl, const char* path) {
  return {guid, csidl, Source::kFixed, path};
}
// The fields are filled by position, so the unused fixed path has to be passed as null to reach
// the directory after it. Reordering the struct's fields would break these helpers.
constexpr KnownFolder User(const wchar_t* guid, int csidl, GUserDirectory dir) {
  return {guid, csidl, Source::kUserDir, nullptr, dir};
}
constexpr KnownFolder Base(const wchar_t* guid, int csidl, BaseDir base, const char* sub = "") {
  return {guid, csidl, Source::kBaseDir, nullptr, G_USER_DIRECTORY_DESKTOP, base, sub};
}

// The known-folder table of the product's shared data, plus the two codes the
// getters use that the table lists under other names (CSIDL_PERSONAL and
// CSIDL_DESKTOPDIRECTORY).
const KnownFolder kFolders[] = {
    None(L"{724EF170-A42D-4FEF-9F26-B60E846FBA4F}", 48),  // AdminTools
    None(L"{9E52AB10-F80D-49DF-ACB8-4330F5687855}", 59),  // CDBurning
    None(L"{D0384E7D-BAC3-4797-8F14-CBA229B392B5}", 47),  // CommonAdminTools
    None(L"{C1BAE2D0-10DF-4334-BEDD-7AA20B227A9D}", 58),  // CommonOEMLinks
    Fixed(L"{0139D44E-6AFE-49F2-8690-3DAFCAE6FFB8}", 23, "/usr/local/share/applications"),
    Fixed(L"{A4115719-D62E-491D-AA7C-E74B8BE3B067}", 22, "/usr/local/share/applications"),
    Fixed(L"{82A5EA35-D9CD-47C5-9629-E15D2F714E6E}", 24, "/etc/xdg/autostart"),
    None(L"{B94237E7-57AC-4347-9151-B08C6C32D1F7}", 45),  // CommonTemplates
    None(L"{0AC0837C-BBF8-452A-850D-79D08E667CA7}", 17),  // ComputerFolder (virtual)
    None(L"{6F0CD92B-2E97-45D1-88FF-B0D186B8DEDD}", 49),  // ConnectionsFolder (virtual)
    None(L"{82A74AEB-AEB4-465C-A014-D097EE346D63}", 3),   // ControlPanelFolder (virtual)
    None(L"{2B0F765D-C0E9-4171-908E-08A611B84FF6}", 33),  // Cookies
    User(L"{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}", 0, G_USER_DIRECTORY_DESKTOP),
    None(L"{1777F761-68AD-4D8A-87BD-30B759FA33DD}", 6),  // Favorites
    Fixed(L"{FD228CB7-AE11-4AE3-864C-16F3910AB8FE}", 20, "/usr/share/fonts"),
    None(L"{D9DC8A3B-B784-432E-A781-5A1130A75963}", 34),  // History
    Base(L"{352481E8-33BE-4251-BA85-6007CAEDCF9D}", 32, BaseDir::kCache),
    None(L"{4D9F7874-4E0C-4904-967B-40B0D20C3E4B}", 1),  // InternetFolder (virtual)
    Base(L"{F1B32785-6FBA-4FCF-9D55-7B8E7F157091}", 28, BaseDir::kData),
    None(L"{2A00375E-224C-49DE-B8D1-440DF7EF3DDC}", 57),  // LocalizedResourcesDir
    User(L"{4BD8D571-6D19-48D3-BE97-422220080E43}", 13, G_USER_DIRECTORY_MUSIC),
    None(L"{C5ABBF53-E17F-4121-8900-86626FC2C973}", 19),  // NetHood
    None(L"{D20BEEC4-5CA8-4905-AE3B-BF251EA09B53}", 18),  // NetworkFolder (virtual)
    User(L"{33E28130-4E1E-4676-835A-98395C3BC3BB}", 39, G_USER_DIRECTORY_PICTURES),
    None(L"{76FC4E2D-D6AD-4519-A663-37BD56068185}", 4),   // PrintersFolder (virtual)
    None(L"{9274BD8D-CFD1-41C3-B35E-B13F55A758F4}", 27),  // PrintHood
    {L"{5E6C858F-0E22-4760-9AFE-EA3317B67173}", 40, Source::kHome},
    Fixed(L"{62AB5D82-FDC1-4DC3-A9DD-070D1D495D97}", 35, "/var/lib"),
    Fixed(L"{905E63B6-C1BF-494E-B29C-65B732D3D21A}", 38, "/opt"),
    Fixed(L"{7C5A40EF-A0FB-4BFC-874A-C0F2E0B9FA8E}", 42, "/opt"),
    Fixed(L"{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}", 43, "/usr/local/lib"),
    Fixed(L"{DE974D24-D9C6-4D3E-BF91-F4455120B917}", 44, "/usr/local/lib"),
    Base(L"{A77F5D77-2E2B-44C3-A6A2-ABA601054A51}", 2, BaseDir::kData, "/applications"),
    None(L"{C4AA340D-F20F-4863-AFEF-F87EF2E6BA25}", 25),  // PublicDesktop
    User(L"{ED4824AF-DCE4-45A8-81E2-FC7965083634}", 46, G_USER_DIRECTORY_PUBLIC_SHARE),
    None(L"{3214FAB5-9757-4298-BB61-92A9DEAA44FF}", 53),  // PublicMusic
    None(L"{B6EBFB86-6907-413C-9AF7-4FC2ABF07CC5}", 54),  // PublicPictures
    None(L"{2400183A-6185-49FB-A2D8-4A392A602BA3}", 55),  // PublicVideos
    None(L"{AE50C081-EBD2-438A-8655-8A092E34987A}", 8),   // Recent
    None(L"{B7534046-3ECB-4C18-BE4E-64CD4CB7D6AC}", 10),  // RecycleBinFolder (virtual)
    Fixed(L"{8AD10C31-2ADB-4296-A8F7-E4701232C972}", 56, "/usr/share/themes"),
    Base(L"{3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}", 26, BaseDir::kConfig),
    None(L"{8983036C-27C0-404B-8F08-102D10DCFD74}", 9),  // SendTo
    Base(L"{625B53C3-AB48-4EC1-BA1F-A1EF4146FC19}", 11, BaseDir::kData, "/applications"),
    Base(L"{B97D20BB-F46A-4C97-BA10-5E3608430854}", 7, BaseDir::kConfig, "/autostart"),
    Fixed(L"{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}", 37, "/usr/bin"),
    Fixed(L"{D65231B0-B2F1-4857-A4CE-A8E7C6EA7D27}", 41, "/usr/bin"),
    User(L"{A63293E8-664E-48DB-A079-DF759E0509F7}", 21, G_USER_DIRECTORY_TEMPLATES),
    User(L"{18989B1D-99B5-455B-841C-AB7C74E4DDFC}", 14, G_USER_DIRECTORY_VIDEOS),
    Fixed(L"{F38BF404-1D43-42F2-9305-67DE0B28FC23}", 36, "/"),
    User(L"{FDD39AD0-238F-46AF-ADB4-6C85480369C7}", kCsidlPersonal, G_USER_DIRECTORY_DOCUMENTS),
    User(L"{374DE290-123F-4565-9164-39C4925E467B}", -1, G_USER_DIRECTORY_DOWNLOAD),
    User(nullptr, kCsidlDesktopDirectory, G_USER_DIRECTORY_DESKTOP),
};

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  // An unset, empty or relative HOME is passed over in favour of the user database, so the result
  // does not depend on the current folder.
  if (home && *home == '/') return home;
  const passwd* pw = getpwuid(getuid());
  // The record belongs to the C library and a later lookup may overwrite it; returning a string
  // copies the folder out. Empty when the user has no record.
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

// The XDG base directories, read from the environment on every call (GLib
// keeps its first answer for the whole process, which would defeat the
// "ask again" rule). A relative value is ignored, as the XDG rules say.
std::string BaseDirPath(BaseDir base) {
  const char* variable = base == BaseDir::kConfig ? "XDG_CONFIG_HOME"
                         : base == BaseDir::kData ? "XDG_DATA_HOME"
                                                  : "XDG_CACHE_HOME";
  const char* value = std::getenv(variable);
  // The variable's value is taken whole, with nothing added to it here.
  if (value && *value == '/') return value;
  const std::string home = HomeDir();
  // Without this check the fallback would be a folder directly under the root, such as "/.config".
  if (home.empty()) return {};
  // With HOME=/home/user and XDG_DATA_HOME unset, the data directory is /home/user/.local/share.
  return home + (base == BaseDir::kConfig ? "/.config"
                 : base == BaseDir::kData ? "/.local/share"
                                          : "/.cache");
}

// Gives the place where the folder belongs without checking that it exists, so a caller that needs
// the folder must check or create it. The switch names every source and has no default, which lets
// a compiler warn when a new one is not handled.
std::wstring Resolve(const KnownFolder& folder) {
  switch (folder.source) {
    case Source::kNone:
      return {};
    case Source::kFixed:
      return FromOsPath(folder.fixed_path);
    case Source::kUserDir: {
      // GLib owns the returned text, so it must not be freed here. It is null when the directory
      // is not configured, and that becomes the empty text.
      const char* dir = g_get_user_special_dir(folder.user_dir);
      return dir ? FromOsPath(dir) : std::wstring();
    }
    case Source::kBaseDir: {
      const std::string base = BaseDirPath(folder.base);
      // Code 7 joins the configuration directory and "/autostart": with HOME=/home/user and
      // XDG_CONFIG_HOME unset that is /home/user/.config/autostart. An empty base stays empty,
      // since the sub-path alone would point below the root.
      return base.empty() ? std::wstring() : FromOsPath(base + folder.sub_path);
    }
    case Source::kHome:
      return FromOsPath(HomeDir());
  }
  return {};
}

// Compares without regard to letter case, so "{b4bf...}" finds the row written "{B4BF...}". A row
// without a GUID matches nothing, not even an empty text.
bool SameGuid(const wchar_t* a, const std::wstring& b) {
  if (!a) return false;
  size_t i = 0;
  for (; a[i] != L'\0'; ++i) {
    if (i >= b.size() || std::towupper(a[i]) != std::towupper(b[i])) return false;
  }
  // The loop has already refused a text shorter than the row's GUID; this refuses one that carries
  // on after it.
  return i == b.size();
}

// The lookup runs while the cache's lock is held, so it must not call a getter that uses the same
// cache: the mutex is not recursive and the call would hang.
std::wstring Cached(CachedText& cache, int csidl) {
  return cache.Get([csidl] { return GetSpecialFolderPath(csidl); });
}

}  // namespace

std::wstring GetSpecialFolderPath(int csidl) {
  for (const KnownFolder& folder : kFolders) {
    // The first row with the code ends the search even when it resolves to nothing, so a second
    // row with the same code would never be reached.
    if (folder.csidl == csidl) return Resolve(folder);
  }
  return {};
}

std::wstring GetKnownFolderPath(const std::wstring& guid) {
  for (const KnownFolder& folder : kFolders) {
    if (SameGuid(folder.guid, guid)) return Resolve(folder);
  }
  return {};
}

// Each getter needs a static cache of its own, because a cache holds one text whatever code is
// asked for; sharing one would return the first folder for both. Changes to the environment after
// a non-empty answer are not seen here.
std::wstring GetAppDataDir() {
  static CachedText cache;
  return Cached(cache, kCsidlAppData);
}
std::wstring GetDocumentsDir() {
  static CachedText cache;
  return Cached(cache, kCsidlPersonal);
}
std::wstring GetCommonDocumentsDir() {
  static CachedText cache;
  return Cached(cache, kCsidlCommonDocuments);
}
std::wstring GetWindowsDir() {
  static CachedText cache;
  return Cached(cache, kCsidlWindows);
}
// The row behind this code has no GUID, but it names the same user directory as the row with code
// 0, so both lead to one folder.
std::wstring GetDesktopDir() {
  static CachedText cache;
  return Cached(cache, kCsidlDesktopDirectory);
}
std::wstring GetCommonProgramsDir() {
  static CachedText cache;
  return Cached(cache, kCsidlCommonPrograms);
}

}  // namespace orvex::util
