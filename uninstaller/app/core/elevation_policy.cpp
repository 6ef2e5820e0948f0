/*
 * Writes the polkit action as text, reads the program path back out of it, and uses that path to
 * decide whose action file it is. PolicyDocument and PolicyExecPath are a pair: the reader
 * searches for the exact spelling the writer produces and parses no XML, so a change to the
 * annotate line in one needs the same change in the other. RemovePolicyOfInstallation relies on
 * that round trip before it deletes anything.
 */
#include "uninstaller/app/core/elevation_policy.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <utility>

#include "uninstaller/util/paths/os_path.h"

namespace orvex::uninstaller {

namespace {

constexpr const char* kExecPathKey = "org.freedesktop.policykit.exec.path";

// Goes over the input once and never over its own output, so the ampersand of an inserted entity
// is not escaped again.
std::string EscapeXml(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Takes each entity whole and does not look at the decoded character again: "&amp;lt;" becomes
// "&lt;" and not "<". An ampersand that starts none of the five entities is copied as it is.
std::string UnescapeXml(const std::string& text) {
  static const std::pair<const char*, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, c] : kEntities) {
        if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
          out += c;
          i += std::char_traits<char>::length(entity);
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

}  // namespace

std::string PolicyFilePath(const std::string& folder) {
  return folder + "/" + kPolicyActionId + ".policy";
}

std::string PolicyDocument(const std::string& program, const std::string& displayName) {
  // Escaped once here, because the name goes into four elements below; a raw "&" or "<" would make
  // the document malformed.
  const std::string name = EscapeXml(displayName.empty() ? "Lumevo" : displayName);
  std::string doc;
  doc += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  doc +=
      "<!DOCTYPE policyconfig PUBLIC \"-//freedesktop//DTD PolicyKit Policy Configuration "
      "1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/PolicyKit/1/policyconfig.dtd\">\n";
  doc += "<!-- Written by the product's installer; its uninstaller deletes it. -->\n";
  doc += "<policyconfig>\n";
  doc += "  <action id=\"" + std::string(kPolicyActionId) + "\">\n";
  doc += "    <description>Uninstall " + name + "</description>\n";
  doc += "    <description xml:lang=\"zh_CN\">卸载" + name + "</description>\n";
  doc += "    <message>Authentication is required to uninstall " + name + "</message>\n";
  doc += "    <message xml:lang=\"zh_CN\">卸载" + name + "需要管理员权限</message>\n";
  doc += "    <defaults>\n";
  doc += "      <allow_any>auth_admin</allow_any>\n";
  doc += "      <allow_inactive>auth_admin</allow_inactive>\n";
  doc += "      <allow_active>auth_admin</allow_active>\n";
  doc += "    </defaults>\n";
  doc += "    <annotate key=\"" + std::string(kExecPathKey) + "\">" + EscapeXml(program) +
         "</annotate>\n";
  doc += "    <annotate key=\"org.freedesktop.policykit.exec.allow_gui\">true</annotate>\n";
  doc += "  </action>\n";
  doc += "</policyconfig>\n";
  return doc;
}

std::string PolicyExecPath(const std::string& document) {
  // The closing "\">" is part of the search text, so the path starts right behind the match. An
  // annotation with single quotes or further attributes after the key is not found.
  const std::string open = std::string("key=\"") + kExecPathKey + "\">";
  const size_t start = document.find(open);
  if (start == std::string::npos) return {};
  const size_t begin = start + open.size();
  const size_t end = document.find("</annotate>", begin);
  if (end == std::string::npos) return {};
  return UnescapeXml(document.substr(begin, end - begin));
}

// An unreadable file looks the same as one that names no program.
std::string InstalledPolicyProgram(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return PolicyExecPath(text.str());
}

bool RemovePolicyOfInstallation(const std::wstring& installFolder, const std::string& file) {
  std::string folder = orvex::util::ToOsPath(installFolder);
  if (folder.empty() || folder[0] != '/') return false;
  // The slash makes the prefix test end at a component: "/opt/app/" does not match
  // "/opt/app2/run", which plain "/opt/app" would.
  if (folder.back() != '/') folder += '/';
  const std::string program = InstalledPolicyProgram(file);
  // "/" would be a prefix of every absolute path, so it is refused. The size test asks for
  // something behind the slash and also turns away the empty path of a missing file.
  if (folder == "/" || program.size() <= folder.size() ||
      program.compare(0, folder.size(), folder) != 0)
    return false;
  return ::unlink(file.c_str()) == 0;
}

}  // namespace orvex::uninstaller
