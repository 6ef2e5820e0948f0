// The polkit action of a system-wide installation: the document the installer
// writes, reading back the program it names, and its removal.
#include "uninstaller/app/core/elevation_policy.h"

#include <gtest/gtest.h>

#include "tests/uninstaller/util/sandbox.h"

namespace orvex::uninstaller {
namespace {

// Writes the document for several paths and reads the program back from it, so escaping and
// unescaping must agree even for quotes, "&", "<" and non-ASCII names.
TEST(ElevationPolicy, TheDocumentNamesTheProgramAndKeepsTheDisplay) {
  for (const std::string program :
       {"/opt/Orvex/Orvex-Uninstaller", "/opt/A & B <x>/\"q\" 'Orvex-Uninstaller'",
        "/opt/产品/Orvex-Uninstaller"}) {
    SCOPED_TRACE(program);
    const std::string document = PolicyDocument(program);
    EXPECT_EQ(PolicyExecPath(document), program);
    EXPECT_NE(document.find("<action id=\"com.damrell.orvex.uninstaller\">"), std::string::npos);
    EXPECT_NE(document.find("key=\"org.freedesktop.policykit.exec.allow_gui\">true<"),
              std::string::npos);
    EXPECT_NE(document.find("<allow_active>auth_admin</allow_active>"), std::string::npos);
    // The path is escaped: no raw markup from it reaches the document.
    EXPECT_EQ(document.find("<x>"), std::string::npos);
  }
  // The prompt names the product; a name with markup stays text.
  const std::string named = PolicyDocument("/opt/Orvex/Orvex-Uninstaller", "Lumevo <Star> & Co");
  // The markup must arrive as entities, in this message and in the translated one.
  EXPECT_NE(named.find("<message>Authentication is required to uninstall Lumevo &lt;Star&gt; "
                       "&amp; Co</message>"),
            std::string::npos)
      << named;
  EXPECT_NE(named.find("<message xml:lang=\"zh_CN\">卸载Lumevo &lt;Star&gt; &amp; "
                       "Co需要管理员权限</message>"),
            std::string::npos);
  // An empty product name falls back to a default instead of leaving a gap in the prompt.
  EXPECT_NE(PolicyDocument("/opt/Orvex/Orvex-Uninstaller", "")
                .find("<message>Authentication is required to uninstall Lumevo</message>"),
            std::string::npos);
  EXPECT_EQ(PolicyExecPath("<policyconfig><action id=\"a\"/></policyconfig>"), "");
  // A value with no closing tag counts as absent; the partial path is not returned.
  EXPECT_EQ(PolicyExecPath("key=\"org.freedesktop.policykit.exec.path\">/opt/cut"), "");
  EXPECT_EQ(PolicyFilePath("/p"), "/p/com.damrell.orvex.uninstaller.policy");
}

// The action may go only if the program it names lies in the removed folder. A trailing slash
// makes no difference, while the root, an empty folder and a relative one match nothing.
TEST(ElevationPolicy, OnlyTheActionOfTheRemovedInstallationIsDeleted) {
  Sandbox sandbox;
  const std::string file = PolicyFilePath(sandbox.Folder("actions"));
  struct Case {
    std::string names;
    std::string folder;
    bool deleted;
  } cases[] = {
      {"/opt/Orvex/Orvex-Uninstaller", "/opt/Orvex", true},
      {"/opt/Orvex/Orvex-Uninstaller", "/opt/Orvex/", true},
      {"/opt/Orvex/Orvex-Uninstaller", "/opt/Other", false},
      {"/opt/Orvex2/Orvex-Uninstaller", "/opt/Orvex", false},  // a prefix is no folder
      {"/opt/Orvex/Orvex-Uninstaller", "/", false},
      {"/opt/Orvex/Orvex-Uninstaller", "", false},
      {"/opt/Orvex/Orvex-Uninstaller", "opt/Orvex", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names + " in " + c.folder);
    // Written anew for each row, since an earlier row may have deleted it.
    sandbox.File("actions/com.damrell.orvex.uninstaller.policy", PolicyDocument(c.names));
    EXPECT_EQ(InstalledPolicyProgram(file), c.names);
    // The return value must agree with what happened on disk, which the next line checks.
    EXPECT_EQ(RemovePolicyOfInstallation(orvex::util::Utf8ToWide(c.folder), file), c.deleted);
    EXPECT_EQ(Exists(file), !c.deleted);
  }
  ::unlink(file.c_str());
  // With the file gone, reading gives an empty name and removal reports false.
  EXPECT_EQ(InstalledPolicyProgram(file), "");
  EXPECT_FALSE(RemovePolicyOfInstallation(L"/opt/Orvex", file));
}

}  // namespace
}  // namespace orvex::uninstaller
