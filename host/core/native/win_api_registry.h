#pragma once
// What a page tells the host about a library function before it calls it:
// the function's argument and result kinds, kept in one process-wide table
// keyed by "[library][function]" without regard to ASCII case.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvex::native {

// The kinds a page names for arguments and results ("INT", "pstr", ...).
enum class ArgKind { Null, Int, Int64, Bool, Char, WChar, Double, String, WString, PVoid };

// The kind a name stands for, compared without regard to ASCII case; an
// empty or unknown name is Null. PSTR is STRING and PWSTR is WSTRING.
ArgKind KindOfName(std::string_view name);

// How the C calling convention passes a function's arguments and result,
// worked out on its first call (native_call.cpp).
struct PreparedCall;

// One registered function.
class TWinApiRec {
 public:
  TWinApiRec(std::string moduleName, std::string apiName, std::vector<ArgKind> paramsDef,
             ArgKind retDef);

  const std::string& ModuleName() const { return FModuleName; }
  const std::string& ApiName() const { return FApiName; }
  const std::vector<ArgKind>& ParamsDef() const { return FParamsDef; }
  ArgKind RetDef() const { return FRetDef; }
  const std::string& UniqueFlag() const { return FUniqueFlag; }

  // The function once it has been found. Its library is never unloaded (the
  // lookup holds a reference), so the address stays good for the process.
  void* FoundFunction() const { return FFunction; }
  void SetFoundFunction(void* fn) { FFunction = fn; }
  const std::shared_ptr<PreparedCall>& Prepared() const { return FPrepared; }
  void SetPrepared(std::shared_ptr<PreparedCall> prepared) { FPrepared = std::move(prepared); }

 private:
  std::string FApiName;
  ArgKind FRetDef;
  std::vector<ArgKind> FParamsDef;
  std::string FModuleName;
  std::string FUniqueFlag;
  void* FFunction = nullptr;
  std::shared_ptr<PreparedCall> FPrepared;
};

// "[" + library + "][" + function + "]".
std::string UniqueFlagOf(std::string_view moduleName, std::string_view apiName);

// The registry pages fill. Used on the main loop only.
class WinApiRegistry {
 public:
  static WinApiRegistry& Instance();

  // Replaces any record under the same key.
  void Register(std::unique_ptr<TWinApiRec> rec);
  // The record for this library and function, or none.
  TWinApiRec* Find(std::string_view moduleName, std::string_view apiName) const;
  size_t Size() const { return records_.size(); }
  void Clear() { records_.clear(); }

 private:
  std::unordered_map<std::string, std::unique_ptr<TWinApiRec>> records_;  // key in lower case
  // Find runs on every native call; its key is built here rather than anew.
  mutable std::string lookupKey_;
};

}  // namespace orvex::native
