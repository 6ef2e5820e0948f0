/*
 * Keeps the declared functions in a table keyed by library and function name. Register and Find
 * must build the key in the same form and fold it the same way: "[User32][MessageBeep]" is stored
 * and sought as "[user32][messagebeep]".
 */
#include "host/core/native/win_api_registry.h"

#include <array>
#include <utility>

#include "host/core/bridge/members.h"

namespace orvex::native {
namespace {

void FoldAsciiCase(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

ArgKind KindOfName(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, ArgKind>, 12> kNames{{
      {"NULL", ArgKind::Null},
      {"INT", ArgKind::Int},
      {"INT64", ArgKind::Int64},
      {"BOOL", ArgKind::Bool},
      {"CHAR", ArgKind::Char},
      {"WCHAR", ArgKind::WChar},
      {"DOUBLE", ArgKind::Double},
      {"STRING", ArgKind::String},
      {"WSTRING", ArgKind::WString},
      {"PSTR", ArgKind::String},
      {"PWSTR", ArgKind::WString},
      {"PVOID", ArgKind::PVoid},
  }};
  for (const auto& [text, kind] : kNames)
    if (bridge::NamesMatch(name, text)) return kind;
  return ArgKind::Null;
}

std::string UniqueFlagOf(std::string_view moduleName, std::string_view apiName) {
  std::string flag = "[";
  flag.append(moduleName).append("][").append(apiName).append("]");
  return flag;
}

// The flag is built from the members, as the parameters have been moved from by then. This relies
// on FModuleName and FApiName being declared before FUniqueFlag in the class.
TWinApiRec::TWinApiRec(std::string moduleName, std::string apiName, std::vector<ArgKind> paramsDef,
                       ArgKind retDef)
    : FApiName(std::move(apiName)),
      FRetDef(retDef),
      FParamsDef(std::move(paramsDef)),
      FModuleName(std::move(moduleName)),
      FUniqueFlag(UniqueFlagOf(FModuleName, FApiName)) {}

WinApiRegistry& WinApiRegistry::Instance() {
  static WinApiRegistry registry;
  return registry;
}

void WinApiRegistry::Register(std::unique_ptr<TWinApiRec> rec) {
  std::string key = rec->UniqueFlag();
  FoldAsciiCase(key);
  // Replacing a record destroys the old one, so a pointer from an earlier Find for this key is
  // dangling afterwards.
  records_[std::move(key)] = std::move(rec);
}

TWinApiRec* WinApiRegistry::Find(std::string_view moduleName, std::string_view apiName) const {
  // Writes a shared buffer although the method is const, so even two concurrent lookups would
  // clash.
  lookupKey_.assign("[").append(moduleName).append("][").append(apiName).append("]");
  FoldAsciiCase(lookupKey_);
  auto it = records_.find(lookupKey_);
  return it == records_.end() ? nullptr : it->second.get();
}

}  // namespace orvex::native
