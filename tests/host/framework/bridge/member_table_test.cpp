// The members the host registers, the typings page authors compile against
// and the reference they read name the same functions, properties and
// operations: a member added, renamed or dropped in one place fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "host/core/bridge/members.h"
#include "host/framework/ops/register_bridge_functions.h"

namespace orvex {
namespace {

using Names = std::set<std::string>;

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::filesystem::path(ORVEX_SOURCE_DIR) / relative);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Names AllMatches(const std::string& text, const std::regex& pattern) {
  Names names;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
    names.insert((*it)[1].str());
  return names;
}

// "SYS.GetMonitors" for operations, the plain name for the other members.
struct Table {
  Names functions, properties, operations;
};

Table Registered() {
  RegisterBridgeFunctions();
  Table table;
  for (const auto& member : bridge::BridgeMembers::Instance().Members()) {
    switch (member->type) {
      case bridge::BridgeMembers::Type::Function:
        table.functions.insert(member->name);
        break;
      case bridge::BridgeMembers::Type::Property:
        table.properties.insert(member->name);
        break;
      case bridge::BridgeMembers::Type::Dispatcher:
        table.functions.insert(member->name);
        for (const auto& op : member->dispatcher->OperationNames())
          table.operations.insert(member->name + "." + op);
        break;
    }
  }
  return table;
}

const std::map<std::string, std::string>& TypingInterfaces() {
  static const std::map<std::string, std::string> interfaces = {
      {"APPWINDOW", "OrvexAppWindowOperations"},
      {"SYS", "OrvexSysOperations"},
      {"IO", "OrvexIoOperations"},
      {"NET", "OrvexNetOperations"},
      {"CHANNEL", "OrvexChannelOperations"},
      {"EXTEND", "OrvexExtendOperations"}};
  return interfaces;
}

Table Typings() {
  const std::string text = ReadSource("kit/orvex.d.ts");
  Table table;
  table.functions = AllMatches(text, std::regex(R"(\ndeclare function (\w+))"));
  table.properties = AllMatches(text, std::regex(R"(\ndeclare (?:var|const) (\w+))"));
  for (const auto& [dispatcher, name] : TypingInterfaces()) {
    const auto start = text.find("interface " + name + " {");
    EXPECT_NE(start, std::string::npos) << name;
    if (start == std::string::npos) continue;
    const std::string body = text.substr(start, text.find("\n}", start) - start);
    // Members start a line with two spaces of indent, then name and "(".
    for (const auto& op : AllMatches(body, std::regex(R"(\n  (\w+)\()")))
      table.operations.insert(dispatcher + "." + op);
  }
  return table;
}

Table Reference() {
  const std::string text = ReadSource("docs/page-api.md");
  Table table;
  // Table rows: "| `GetWindowRect(handle)` |" and "| `WindowState` |".
  table.functions = AllMatches(text, std::regex(R"(\n\| `(\w+)\()"));
  const auto properties = text.find("\n## Properties");
  EXPECT_NE(properties, std::string::npos);
  const std::string propertyRows =
      text.substr(properties, text.find("\n## ", properties + 1) - properties);
  table.properties = AllMatches(propertyRows, std::regex(R"(\n\| `(\w+)` \|)"));
  // "## `SYS`: ..." sections; each row starts with one or more quoted names.
  const std::regex section(R"(\n## `(\w+)`)");
  for (std::sregex_iterator it(text.begin(), text.end(), section), end; it != end; ++it) {
    const std::string dispatcher = (*it)[1].str();
    table.functions.insert(dispatcher);
    const auto from = static_cast<std::size_t>(it->position() + it->length());
    const std::string body = text.substr(from, text.find("\n## ", from) - from);
    if (dispatcher == "PROJECT") continue;  // the module's functions, not operations
    const std::regex row(R"(\n\| ((?:"\w+"(?:, )?)+) \|)");
    for (std::sregex_iterator r(body.begin(), body.end(), row), rend; r != rend; ++r) {
      const std::string names = (*r)[1].str();
      for (const auto& op : AllMatches("\n" + names, std::regex(R"re("(\w+)")re")))
        table.operations.insert(dispatcher + "." + op);
    }
  }
  return table;
}

// "missing: a b; extra: c" against the host's names, or "" when they agree.
std::string Difference(const Names& seen, const Names& host) {
  std::string missing, extra;
  for (const auto& name : host)
    if (!seen.count(name)) missing += " " + name;
  for (const auto& name : seen)
    if (!host.count(name)) extra += " " + name;
  if (missing.empty() && extra.empty()) return "";
  return "missing:" + missing + "; not registered:" + extra;
}

TEST(MemberTable, TheTypingsAndThePageApiNameEveryRegisteredMemberAndNoOther) {
  const Table host = Registered();
  ASSERT_FALSE(host.operations.empty());
  const Table typings = Typings();
  const Table reference = Reference();
  // alert, confirm and prompt are the DOM's as well; the typings add
  // overloads, so they appear as declared functions like the others.
  for (const auto& [what, table] :
       {std::pair{"kit/orvex.d.ts", &typings}, std::pair{"docs/page-api.md", &reference}}) {
    EXPECT_EQ(Difference(table->functions, host.functions), "") << what << " functions";
    EXPECT_EQ(Difference(table->properties, host.properties), "") << what << " properties";
    EXPECT_EQ(Difference(table->operations, host.operations), "") << what << " operations";
  }
}

}  // namespace
}  // namespace orvex
