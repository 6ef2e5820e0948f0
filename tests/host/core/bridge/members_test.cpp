// Dispatch as pages see it: name matching, entry and error traces, null for
// unknown names, argument kinds, and properties.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "host/core/bridge/members.h"
#include "host/core/log/log.h"
#include "host/core/log/log_hooks.h"
#include "tests/support/scoped_env.h"

namespace orvex::bridge {
namespace {

// The view refers to the caller's characters without owning them, so the text must outlive it; the
// tests pass string literals.
ValueView Str(std::string_view s) { return ValueView{ValueKind::String, 0, false, s}; }
ValueView Num(double n) { return ValueView{ValueKind::Number, n, false, {}}; }

// Collects the debug lines written while it lives.
class TraceCapture {
 public:
  // The sink holds a pointer to this object, so a capture must stay where it was built. Members
  // are initialised before this body runs, so debug mode is already on when the sink is installed.
  TraceCapture() {
    SetDebugSink([this](std::string_view piece) { lines.emplace_back(piece); });
  }
  // The destructor body runs before the members are destroyed, so the sink is gone before the
  // vector it writes to.
  ~TraceCapture() { SetDebugSink(nullptr); }
  // Lines that end with `text` (the line format puts time, pids and module first).
  int Count(std::string_view text) const {
    int n = 0;
    // The size test comes first because the subtraction would wrap around for a line shorter than
    // the text, and compare would throw on such a position.
    for (const auto& l : lines)
      if (l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0) ++n;
    return n;
  }
  // Open to the tests so they can clear it between calls and count the lines of one dispatch
  // alone.
  std::vector<std::string> lines;

 private:
  // The trace lines are written only in debug mode.
  orvex::testing::ScopedEnv debug_{"isDebug", "1"};
};

// Passed to a dispatcher as its entry trace. The count includes the operation name, so getversion
// with one further argument reports 2.
void TraceSys(const CallContext& ctx, std::string_view op) {
  OutputDebugFmt("[JSCALL_SYS] func : %s , params.count : %d", op, ctx.ParamCount());
  OutputDebugFmt("function:%s,params.count:%d", op, ctx.ParamCount());
}

TEST(NamesMatch, AsciiCaseOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool match;
  } cases[] = {
      {"GetVersion", "getversion", true},
      {"OpenUrl", "OPENURL", true},
      {"OpenUrl", "OpenUrl", true},
      {"OpenUrl", "OpenUr", false},
      {"OpenUrl", "OpenUrl ", false},
      {"a_b-1", "A_B-1", true},
      {"\xC3\xA9", "\xC3\x89", false},  // é and É: only ASCII letters fold
      {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(NamesMatch(c.a, c.b), c.match) << c.a << " / " << c.b;
}

// The operation name is the first argument of the call. An unknown name and a handler that throws
// both give the page null; the difference shows in the trace, where the failure adds an error
// line.
TEST(Dispatcher, MatchesNamesTracesAndAnswersNullForUnknown) {
  Dispatcher sys("SYS", "JSCALL_SYS", TraceSys, Value::Null());
  std::vector<std::string> ran;
  sys.Add("GetVersion", [&](CallContext&) {
    ran.push_back("first");
    return Value::String("1.0");
  });
  // This name equals the earlier one once case is folded. The first registration wins, so this
  // handler must not run.
  sys.Add("getVERSION", [&](CallContext&) {
    ran.push_back("second");
    return Value::Null();
  });
  sys.Add("Fails", [](CallContext&) -> Value { throw std::runtime_error("disk gone"); });

  TraceCapture trace;
  // The context is built over this array, so the array is kept in a named variable that lives
  // through the dispatch.
  const ValueView lower[] = {Str("getversion"), Num(1)};
  CallContext a(1, 0, CallKind::Function, lower, nullptr);
  Value v = sys.Dispatch(a);
  EXPECT_EQ(v.kind(), ValueKind::String);
  EXPECT_EQ(v.text(), "1.0");
  EXPECT_EQ(ran, std::vector<std::string>{"first"});
  EXPECT_EQ(trace.Count("[JSCALL_SYS] func : getversion , params.count : 2"), 1);
  EXPECT_EQ(trace.Count("function:getversion,params.count:2"), 1);

  trace.lines.clear();
  const ValueView unknown[] = {Str("UnknownOp")};
  CallContext b(1, 0, CallKind::Function, unknown, nullptr);
  EXPECT_EQ(sys.Dispatch(b).kind(), ValueKind::Null);
  // The two lines from TraceSys are written even though no handler is found, and an unknown name
  // is not reported as an error.
  EXPECT_EQ(trace.lines.size(), 2u);  // only the entry lines

  trace.lines.clear();
  const ValueView failing[] = {Str("FAILS")};
  CallContext c(1, 0, CallKind::Function, failing, nullptr);
  EXPECT_EQ(sys.Dispatch(c).kind(), ValueKind::Null);
  EXPECT_EQ(trace.Count("Error!JSCALL_SYS,Exception:disk gone"), 1);
}

// A page may pass the number 42 as the operation; it is turned into the text "42" before the
// lookup. The null tracer shows that a dispatcher works without an entry trace.
TEST(Dispatcher, OperationNameOfAnotherKindIsConverted) {
  Dispatcher io("IO", "JSCALL_IO", nullptr, Value::Null());
  io.Add("42", [](CallContext&) { return Value::Bool(true); });
  const ValueView args[] = {Num(42)};
  CallContext ctx(1, 0, CallKind::Function, args, nullptr);
  EXPECT_EQ(io.Dispatch(ctx).kind(), ValueKind::Boolean);
}

TEST(CallContext, CheckParamsComparesKindsWithoutConverting) {
  // Objects and arrays travel as text beside their kind, so a kind check need not look at the
  // text.
  const ValueView obj{ValueKind::Object, 0, false, "{}"};
  const ValueView arr{ValueKind::Array, 0, false, "[]"};
  const ValueView t{ValueKind::Boolean, 0, true, {}};
  // Seven arguments, one for each kind, with a default view standing for undefined in sixth place.
  const ValueView args[] = {
      Num(5), Str("5"), t, obj, arr, ValueView{}, ValueView{ValueKind::Null, 0, false, {}}};
  CallContext ctx(1, 0, CallKind::Function, args, nullptr);
  // Kinds are compared by position from the first argument, and surplus arguments are ignored, so
  // an empty list passes. An array satisfies JSTYPE_OBJECT; the undefined in sixth place does not.
  struct Case {
    std::initializer_list<int> kinds;
    bool ok;
  } cases[] = {
      {{}, true},
      {{JSTYPE_NUMBER}, true},
      {{JSTYPE_NUMBER, JSTYPE_NUMBER}, false},  // "5" is text, not a number
      {{JSTYPE_NUMBER, JSTYPE_STRING, JSTYPE_BOOLEAN, JSTYPE_OBJECT, JSTYPE_OBJECT}, true},
      {{JSTYPE_NUMBER, JSTYPE_STRING, JSTYPE_BOOLEAN, JSTYPE_OBJECT, JSTYPE_OBJECT, JSTYPE_OBJECT},
       false},
      {{JSTYPE_NUMBER, JSTYPE_STRING, JSTYPE_BOOLEAN, JSTYPE_OBJECT, JSTYPE_OBJECT,
        JSTYPE_UNDEFINED, JSTYPE_NULL},
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(ctx.CheckParams(c.kinds), c.ok) << c.kinds.size();
  // The span covers the first argument alone, so asking for a second kind fails for want of an
  // argument.
  CallContext few(1, 0, CallKind::Function, std::span<const ValueView>(args, 1), nullptr);
  EXPECT_FALSE(few.CheckParams({JSTYPE_NUMBER, JSTYPE_STRING}));
  // A missing argument reads as the conversion of undefined.
  EXPECT_EQ(few.ParamString(3), "undefined");
  // Undefined converts to 0 here, so a handler cannot tell a missing number from a real zero
  // without checking the type or the count.
  EXPECT_EQ(few.ParamInt(3), 0);
  EXPECT_EQ(few.ParamType(3), JSTYPE_UNDEFINED);
}

TEST(BridgeMembers, FunctionsPropertiesAndErrors) {
  BridgeMembers members;
  members.DefineFunction("GetWindowHandle", 0,
                         [](CallContext& ctx) { return Value::Number(ctx.CallerWindow()); });
  members.DefineFunction("Throws", 0,
                         [](CallContext&) -> Value { throw std::runtime_error("no"); });
  int written = 0;
  // A null setter makes the property read-only: assigning to it yields undefined and raises
  // nothing. Transparency below is the reverse, with a null getter.
  members.DefineProperty(
      "WindowHandle", [](CallContext& ctx) { return Value::Number(ctx.CallerWindow()); }, nullptr);
  // The assigned value reaches a setter as argument 0, and what the setter returns is handed back
  // by Invoke.
  members.DefineProperty("Transparency", nullptr, [&](CallContext& ctx) {
    written = ctx.ParamInt(0);
    return Value::Bool(true);
  });
  // No operations are added, so calls through it exercise the unknown-name answer.
  members.DefineDispatcher("SYS", 2, "JSCALL_SYS", nullptr);

  // A fresh context is made for each call, with 0x4200001 as the caller's window, the value the
  // handle checks expect back.
  auto invoke = [&](std::string_view name, CallKind kind, std::span<const ValueView> args = {}) {
    CallContext ctx(9, 0x4200001, kind, args, nullptr);
    return members.Invoke(name, ctx);
  };
  EXPECT_EQ(invoke("GetWindowHandle", CallKind::Function).number(), 0x4200001);
  EXPECT_EQ(invoke("getwindowhandle", CallKind::Function).kind(),
            ValueKind::Null);  // globals are case-sensitive
  EXPECT_EQ(invoke("WindowHandle", CallKind::Getter).number(), 0x4200001);
  EXPECT_EQ(invoke("WindowHandle", CallKind::Setter).kind(), ValueKind::Undefined);
  EXPECT_EQ(invoke("Transparency", CallKind::Getter).kind(), ValueKind::Undefined);
  const ValueView alpha[] = {Num(128)};
  EXPECT_TRUE(invoke("Transparency", CallKind::Setter, alpha).boolean());
  EXPECT_EQ(written, 128);
  // The exception stops inside Invoke and becomes null, as it does for a dispatcher's operation.
  EXPECT_EQ(invoke("Throws", CallKind::Function).kind(), ValueKind::Null);
  const ValueView op[] = {Str("Anything")};
  EXPECT_EQ(invoke("SYS", CallKind::Function, op).kind(), ValueKind::Null);
  ASSERT_NE(members.FindDispatcher("SYS"), nullptr);
  // A dispatcher's own name is matched exactly, unlike the names of the operations within it.
  EXPECT_EQ(members.FindDispatcher("sys"), nullptr);
}

}  // namespace
}  // namespace orvex::bridge
