/*
 * Keeps the table of script members and runs the one a call names. Definitions append to members_;
 * Invoke finds the member by exact name and picks its function, getter, setter or dispatcher by
 * the call's kind. A dispatcher makes a second look-up, taking argument 0 as the operation's name.
 * Exceptions stop at either level, where they are traced and turned into an answer.
 */
#include "host/core/bridge/members.h"

#include <stdexcept>

#include "host/core/log/log.h"

namespace orvex::bridge {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool NamesMatch(std::string_view a, std::string_view b) {
  // Equal sizes let one index serve both views in the loop below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

Dispatcher::Dispatcher(std::string scriptName, std::string handlerName, EntryTrace trace,
                       Value errorAnswer)
    : scriptName_(std::move(scriptName)),
      handlerName_(std::move(handlerName)),
      trace_(trace),
      errorAnswer_(std::move(errorAnswer)) {}

void Dispatcher::Add(std::string operation, MemberFn fn) {
  // Duplicates are not refused: a second operation whose name differs only in case is kept and
  // listed, but Dispatch never reaches it.
  operations_.push_back(Operation{std::move(operation), std::move(fn)});
}

bool Dispatcher::Has(std::string_view operation) const {
  for (const auto& op : operations_)
    if (NamesMatch(op.name, operation)) return true;
  return false;
}

std::vector<std::string> Dispatcher::OperationNames() const {
  std::vector<std::string> names;
  names.reserve(operations_.size());
  for (const auto& op : operations_) names.push_back(op.name);
  return names;
}

Value Dispatcher::Dispatch(CallContext& ctx) const {
  try {
    // A name passed as a string is read in place; anything else goes through
    // the script conversion like any text argument.
    const ValueView& first = ctx.Param(0);
    // Declared outside the branch because name may view it until the operation has returned.
    std::string converted;
    std::string_view name = first.text;
    if (first.kind != ValueKind::String) {
      converted = ctx.ParamString(0);
      name = converted;
    }
    // The trace runs inside the try, so if it throws, the operation is not run and the page gets
    // the error answer.
    if (trace_ != nullptr && IsDebugOutputOn()) trace_(ctx, name);
    for (const auto& op : operations_)
      if (NamesMatch(op.name, name)) return op.fn(ctx);
    return Value::Null();
  } catch (const std::exception& e) {
    OutputDebugErrorEx(handlerName_, e);
  } catch (...) {
    OutputDebugErrorEx(handlerName_, std::runtime_error("unknown error"));
  }
  // Reached only after an exception; an unknown operation has already returned null above.
  return errorAnswer_;
}

BridgeMembers& BridgeMembers::Instance() {
  static BridgeMembers members;
  return members;
}

void BridgeMembers::DefineFunction(std::string name, int declaredArgs, MemberFn fn, Value refused) {
  auto m = std::make_unique<Member>();
  m->refusedAnswer = std::move(refused);
  m->name = std::move(name);
  m->type = Type::Function;
  m->declaredArgs = declaredArgs;
  m->function = std::move(fn);
  members_.push_back(std::move(m));
}

void BridgeMembers::DefineProperty(std::string name, MemberFn getter, MemberFn setter) {
  auto m = std::make_unique<Member>();
  m->name = std::move(name);
  m->type = Type::Property;
  m->getter = std::move(getter);
  m->setter = std::move(setter);
  members_.push_back(std::move(m));
}

Dispatcher& BridgeMembers::DefineDispatcher(std::string name, int declaredArgs,
                                            std::string handlerName, Dispatcher::EntryTrace trace,
                                            Value errorAnswer) {
  auto m = std::make_unique<Member>();
  // Copied, not moved, since the dispatcher below still needs the name.
  m->name = name;
  m->type = Type::Dispatcher;
  m->declaredArgs = declaredArgs;
  m->dispatcher = std::make_unique<Dispatcher>(std::move(name), std::move(handlerName), trace,
                                               std::move(errorAnswer));
  // The dispatcher lives on the heap, so this reference survives the move of m and later growth of
  // members_; Clear ends it.
  Dispatcher& d = *m->dispatcher;
  members_.push_back(std::move(m));
  return d;
}

Dispatcher* BridgeMembers::FindDispatcher(std::string_view name) {
  const Member* m = Find(name);
  // Functions and properties hold no dispatcher, so their names give null just as unknown ones do.
  return m != nullptr ? m->dispatcher.get() : nullptr;
}

const BridgeMembers::Member* BridgeMembers::Find(std::string_view name) const {
  // With two members of one name, the one defined first is found.
  for (const auto& m : members_)
    if (m->name == name) return m.get();
  return nullptr;
}

Value BridgeMembers::RefusedAnswer(std::string_view name) const {
  const Member* m = Find(name);
  return m != nullptr && m->type == Type::Function ? m->refusedAnswer : Value::Null();
}

Value BridgeMembers::Invoke(std::string_view name, CallContext& ctx) const {
  const Member* m = Find(name);
  // Setting an unknown name answers null, whereas setting a known member that has no setter
  // answers undefined.
  if (m == nullptr) return ctx.Kind() == CallKind::Getter ? Value::Undefined() : Value::Null();
  try {
    switch (ctx.Kind()) {
      case CallKind::Function:
        if (m->type == Type::Dispatcher) return m->dispatcher->Dispatch(ctx);
        // Calling an empty std::function would throw and be traced as an error; the check answers
        // null quietly instead.
        if (m->type == Type::Function && m->function) return m->function(ctx);
        return Value::Null();
      case CallKind::Getter:
        return m->type == Type::Property && m->getter ? m->getter(ctx) : Value::Undefined();
      case CallKind::Setter:
        return m->type == Type::Property && m->setter ? m->setter(ctx) : Value::Undefined();
    }
  } catch (const std::exception& e) {
    OutputDebugErrorEx(m->name, e);
  } catch (...) {
    OutputDebugErrorEx(m->name, std::runtime_error("unknown error"));
  }
  // A getter or setter that throws also ends here, with null rather than undefined. A failing
  // operation does not: Dispatch has already caught it and given its own error answer.
  return Value::Null();
}

}  // namespace orvex::bridge
