#pragma once
// The bridge's members: the global functions, the global properties and the
// dispatchers a page sees, in the order they were defined. Names are
// case-sensitive script globals; operation names inside a dispatcher match
// without regard to ASCII case.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/bridge/call_context.h"
#include "host/wire/value.h"

namespace orvex::bridge {

using MemberFn = std::function<Value(CallContext&)>;

// ASCII letters compared without regard to case; every other byte exactly.
bool NamesMatch(std::string_view a, std::string_view b);

// One dispatcher: the first argument names an operation, the rest are its own.
class Dispatcher {
 public:
  // Writes the entry trace for an operation name.
  using EntryTrace = void (*)(const CallContext& ctx, std::string_view operation);

  Dispatcher(std::string scriptName, std::string handlerName, EntryTrace trace, Value errorAnswer);

  const std::string& ScriptName() const { return scriptName_; }
  const std::string& HandlerName() const { return handlerName_; }

  // Adds an operation after the existing ones; the first match wins.
  void Add(std::string operation, MemberFn fn);
  bool Has(std::string_view operation) const;
  // The operations' names in dispatch order.
  std::vector<std::string> OperationNames() const;

  // Entry trace, name matching, null for unknown names, and the error trace
  // (handler name + ",Exception:" + message) with the error answer for an
  // operation that fails.
  Value Dispatch(CallContext& ctx) const;

 private:
  struct Operation {
    std::string name;
    MemberFn fn;
  };
  std::string scriptName_;
  std::string handlerName_;
  EntryTrace trace_;
  Value errorAnswer_;
  std::vector<Operation> operations_;
};

class BridgeMembers {
 public:
  enum class Type { Function, Property, Dispatcher };
  struct Member {
    std::string name;
    Type type = Type::Function;
    int declaredArgs = 0;  // handed to the page side; no member relies on it
    MemberFn function;     // Function
    MemberFn getter;       // Property, may be empty
    MemberFn setter;       // Property, may be empty; the new value is argument 0
    std::unique_ptr<bridge::Dispatcher> dispatcher;
    Value refusedAnswer = Value::Null();  // what a page the host refuses gets back
  };

  static BridgeMembers& Instance();

  // `refused` is the answer to a page the host does not trust; most members
  // answer such a page null.
  void DefineFunction(std::string name, int declaredArgs, MemberFn fn,
                      Value refused = Value::Null());
  void DefineProperty(std::string name, MemberFn getter, MemberFn setter);
  Dispatcher& DefineDispatcher(std::string name, int declaredArgs, std::string handlerName,
                               Dispatcher::EntryTrace trace, Value errorAnswer = Value::Null());

  // The dispatcher defined under this script name (exact), or none.
  Dispatcher* FindDispatcher(std::string_view name);
  const std::vector<std::unique_ptr<Member>>& Members() const { return members_; }
  // What a refused page gets for this member: null unless it says otherwise.
  Value RefusedAnswer(std::string_view name) const;
  void Clear() { members_.clear(); }

  // Runs the member a page reached. Unknown names, a getter or setter the
  // property lacks, and a function called as a property answer undefined or
  // null as the page's engine would: null for calls, undefined for reads.
  // Errors never escape: a member that throws is traced under its name and
  // answers null.
  Value Invoke(std::string_view name, CallContext& ctx) const;

 private:
  const Member* Find(std::string_view name) const;
  std::vector<std::unique_ptr<Member>> members_;
};

}  // namespace orvex::bridge
