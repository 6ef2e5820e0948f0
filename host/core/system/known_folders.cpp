/*
 * Maps a folder's GUID text to a directory on this desktop in three steps. NormalizeGuidText
 * checks the form and brings it to upper case, FindKnownFolder looks that text up in a constant
 * table, and ResolveKnownFolder turns the row's Linux cell into a path. The first character of the
 * cell selects how it is resolved, and the user's own directories come in through FolderBases, so
 * nothing here reads the environment or the disk. The steps have to run in this order, because the
 * lookup compares text exactly.
 */
#include "host/core/system/known_folders.h"

#include <array>
#include <cctype>
#include <stdexcept>

namespace orvex::system {
namespace {

// known-folders.tsv: name, GUID, CSIDL, Linux folder.
constexpr std::array kKnownFolders = {
    KnownFolder{"AdminTools", "{724EF170-A42D-4FEF-9F26-B60E846FBA4F}", 48, ""},
    KnownFolder{"CDBurning", "{9E52AB10-F80D-49DF-ACB8-4330F5687855}", 59, ""},
    KnownFolder{"CommonAdminTools", "{D0384E7D-BAC3-4797-8F14-CBA229B392B5}", 47, ""},
    KnownFolder{"CommonOEMLinks", "{C1BAE2D0-10DF-4334-BEDD-7AA20B227A9D}", 58, ""},
    KnownFolder{"CommonPrograms", "{0139D44E-6AFE-49F2-8690-3DAFCAE6FFB8}", 23,
                "/usr/local/share/applications"},
    KnownFolder{"CommonStartMenu", "{A4115719-D62E-491D-AA7C-E74B8BE3B067}", 22,
                "/usr/local/share/applications"},
    KnownFolder{"CommonStartup", "{82A5EA35-D9CD-47C5-9629-E15D2F714E6E}", 24,
                "/etc/xdg/autostart"},
    KnownFolder{"CommonTemplates", "{B94237E7-57AC-4347-9151-B08C6C32D1F7}", 45, ""},
    KnownFolder{"ComputerFolder", "{0AC0837C-BBF8-452A-850D-79D08E667CA7}", 17, "(virtual: none)"},
    KnownFolder{"ConnectionsFolder", "{6F0CD92B-2E97-45D1-88FF-B0D186B8DEDD}", 49,
                "(virtual: none)"},
    KnownFolder{"ControlPanelFolder", "{82A74AEB-AEB4-465C-A014-D097EE346D63}", 3,
                "(virtual: none)"},
    KnownFolder{"Cookies", "{2B0F765D-C0E9-4171-908E-08A611B84FF6}", 33, ""},
    KnownFolder{"Desktop", "{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}", 0, "XDG_DESKTOP_DIR"},
    KnownFolder{"Favorites", "{1777F761-68AD-4D8A-87BD-30B759FA33DD}", 6, ""},
    KnownFolder{"Fonts", "{FD228CB7-AE11-4AE3-864C-16F3910AB8FE}", 20, "/usr/share/fonts"},
    KnownFolder{"History", "{D9DC8A3B-B784-432E-A781-5A1130A75963}", 34, ""},
    KnownFolder{"InternetCache", "{352481E8-33BE-4251-BA85-6007CAEDCF9D}", 32, "$XDG_CACHE_HOME"},
    KnownFolder{"InternetFolder", "{4D9F7874-4E0C-4904-967B-40B0D20C3E4B}", 1, "(virtual: none)"},
    KnownFolder{"LocalAppData", "{F1B32785-6FBA-4FCF-9D55-7B8E7F157091}", 28, "$XDG_DATA_HOME"},
    KnownFolder{"LocalizedResourcesDir", "{2A00375E-224C-49DE-B8D1-440DF7EF3DDC}", 57, ""},
    KnownFolder{"Music", "{4BD8D571-6D19-48D3-BE97-422220080E43}", 13, "XDG_MUSIC_DIR"},
    KnownFolder{"NetHood", "{C5ABBF53-E17F-4121-8900-86626FC2C973}", 19, ""},
    KnownFolder{"NetworkFolder", "{D20BEEC4-5CA8-4905-AE3B-BF251EA09B53}", 18, "(virtual: none)"},
    KnownFolder{"Pictures", "{33E28130-4E1E-4676-835A-98395C3BC3BB}", 39, "XDG_PICTURES_DIR"},
    KnownFolder{"PrintersFolder", "{76FC4E2D-D6AD-4519-A663-37BD56068185}", 4, "(virtual: none)"},
    KnownFolder{"PrintHood", "{9274BD8D-CFD1-41C3-B35E-B13F55A758F4}", 27, ""},
    KnownFolder{"Profile", "{5E6C858F-0E22-4760-9AFE-EA3317B67173}", 40, "$HOME"},
    KnownFolder{"ProgramData", "{62AB5D82-FDC1-4DC3-A9DD-070D1D495D97}", 35, "/var/lib"},
    KnownFolder{"ProgramFiles", "{905E63B6-C1BF-494E-B29C-65B732D3D21A}", 38, "/opt"},
    KnownFolder{"ProgramFilesX86", "{7C5A40EF-A0FB-4BFC-874A-C0F2E0B9FA8E}", 42, "/opt"},
    KnownFolder{"ProgramFilesCommon", "{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}", 43,
                "/usr/local/lib"},
    KnownFolder{"ProgramFilesCommonX86", "{DE974D24-D9C6-4D3E-BF91-F4455120B917}", 44,
                "/usr/local/lib"},
    KnownFolder{"Programs", "{A77F5D77-2E2B-44C3-A6A2-ABA601054A51}", 2,
                "$XDG_DATA_HOME/applications"},
    KnownFolder{"PublicDesktop", "{C4AA340D-F20F-4863-AFEF-F87EF2E6BA25}", 25, ""},
    KnownFolder{"PublicDocuments", "{ED4824AF-DCE4-45A8-81E2-FC7965083634}", 46,
                "XDG_PUBLICSHARE_DIR"},
    KnownFolder{"PublicMusic", "{3214FAB5-9757-4298-BB61-92A9DEAA44FF}", 53, ""},
    KnownFolder{"PublicPictures", "{B6EBFB86-6907-413C-9AF7-4FC2ABF07CC5}", 54, ""},
    KnownFolder{"PublicVideos", "{2400183A-6185-49FB-A2D8-4A392A602BA3}", 55, ""},
    KnownFolder{"Recent", "{AE50C081-EBD2-438A-8655-8A092E34987A}", 8, ""},
    KnownFolder{"RecycleBinFolder", "{B7534046-3ECB-4C18-BE4E-64CD4CB7D6AC}", 10,
                "(virtual: none)"},
    KnownFolder{"ResourceDir", "{8AD10C31-2ADB-4296-A8F7-E4701232C972}", 56, "/usr/share/themes"},
    KnownFolder{"RoamingAppData", "{3EB685DB-65F9-4CF6-A03A-E3EF65729F3D}", 26, "$XDG_CONFIG_HOME"},
    KnownFolder{"SendTo", "{8983036C-27C0-404B-8F08-102D10DCFD74}", 9, ""},
    KnownFolder{"StartMenu", "{625B53C3-AB48-4EC1-BA1F-A1EF4146FC19}", 11,
                "$XDG_DATA_HOME/applications"},
    KnownFolder{"Startup", "{B97D20BB-F46A-4C97-BA10-5E3608430854}", 7,
                "$XDG_CONFIG_HOME/autostart"},
    KnownFolder{"System", "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}", 37, "/usr/bin"},
    KnownFolder{"SystemX86", "{D65231B0-B2F1-4857-A4CE-A8E7C6EA7D27}", 41, "/usr/bin"},
    KnownFolder{"Templates", "{A63293E8-664E-48DB-A079-DF759E0509F7}", 21, "XDG_TEMPLATES_DIR"},
    KnownFolder{"Videos", "{18989B1D-99B5-455B-841C-AB7C74E4DDFC}", 14, "XDG_VIDEOS_DIR"},
    KnownFolder{"Windows", "{F38BF404-1D43-42F2-9305-67DE0B28FC23}", 36, "/"},
    KnownFolder{"Documents", "{FDD39AD0-238F-46AF-ADB4-6C85480369C7}", -1, "XDG_DOCUMENTS_DIR"},
    KnownFolder{"Downloads", "{374DE290-123F-4565-9164-39C4925E467B}", -1, "XDG_DOWNLOAD_DIR"},
};

// The cast matters: isxdigit is undefined for negative values, which a plain char can hold when
// the text has bytes above 0x7F.
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// Checks the text against a 38-character template before changing it, so the result has the same
// length and layout as the rows of the table.
std::string NormalizeGuidText(std::string_view text) {
  // {8-4-4-4-12}
  constexpr std::string_view kShape = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  // The length is compared first, which keeps the loop below within both texts. An empty text
  // fails here and goes straight to the exception.
  bool fits = text.size() == kShape.size();
  // An X in the template stands for one hex digit of either case; braces and hyphens must match
  // literally. The hyphens are at offsets 9, 14, 19 and 24, and the first mismatch ends the loop.
  for (size_t i = 0; fits && i < text.size(); ++i)
    fits = kShape[i] == 'X' ? IsHex(text[i]) : text[i] == kShape[i];
  // The message quotes at most 100 characters, so an overlong argument does not end up whole in
  // the error text.
  if (!fits) throw std::invalid_argument("not a GUID: " + std::string(text.substr(0, 100)));
  std::string upper(text);
  // Digits, hyphens and braces pass through toupper unchanged; only a to f are altered.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// A linear scan with an exact comparison: a GUID in lower case finds nothing, so pass the result
// of NormalizeGuidText. The pointer refers to the constant table and stays valid for the whole
// run; the caller must not free it.
const KnownFolder* FindKnownFolder(std::string_view normalizedGuid) {
  for (const KnownFolder& folder : kKnownFolders)
    if (normalizedGuid == folder.guid) return &folder;
  return nullptr;
}

// Gives the empty text whenever there is no directory to name, so callers need to test for that
// before using the result as a path.
std::string ResolveKnownFolder(const KnownFolder& folder, const FolderBases& bases) {
  const std::string_view where = folder.linuxFolder;
  // The test for empty must come first, since front() on an empty view is undefined. The
  // parenthesis marks the cells of virtual folders.
  if (where.empty() || where.front() == '(') return {};
  // Fixed system locations are returned as written, without a check that they exist. Several rows
  // may share one, as ProgramFiles and ProgramFilesX86 do with "/opt".
  if (where.front() == '/') return std::string(where);
  if (where.front() == '$') {
    // Splits the cell into a base name and a remainder that keeps its slash. For
    // "$XDG_DATA_HOME/applications" the slash is at 14, so the base is the 13 characters
    // "XDG_DATA_HOME" and the rest is "/applications"; "$HOME" has no slash and leaves the rest
    // empty.
    const size_t slash = where.find('/');
    const std::string_view base =
        where.substr(1, slash == std::string_view::npos ? where.npos : slash - 1);
    const std::string_view rest =
        slash == std::string_view::npos ? std::string_view() : where.substr(slash);
    std::string path;
    if (base == "HOME")
      path = bases.home;
    else if (base == "XDG_CONFIG_HOME")
      path = bases.configHome;
    else if (base == "XDG_DATA_HOME")
      path = bases.dataHome;
    else if (base == "XDG_CACHE_HOME")
      path = bases.cacheHome;
    // Covers both a base the caller left empty and a name not handled above. Without it
    // "$XDG_DATA_HOME/applications" would become "/applications", a path at the root of the file
    // system.
    if (path.empty()) return {};
    return path + std::string(rest);
  }
  // What remains is an "XDG_..._DIR" name, which is passed on whole. Calling an empty
  // std::function would throw, so a caller that sets no userDir gets the empty text.
  return bases.userDir ? bases.userDir(where) : std::string();
}

}  // namespace orvex::system
