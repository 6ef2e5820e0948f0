#pragma once
// The bridge's globals in one frame, made with JavaScriptCore's C API: every
// call of a member runs straight from the engine into the forwarder, with no
// closure marshalling or value wrappers between them.
#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/wire/protocol.h"

namespace orvex::webext {

struct MemberInfo {
  std::string name;
  uint8_t flags = 0;  // kMember* of extension_data.h
  int declaredArgs = 0;
};

// What one script function of one frame stands for.
struct BoundMember;
using CallForwarder = JSValueRef (*)(JSContextRef context, const BoundMember& bound, size_t argc,
                                     const JSValueRef argv[]);
struct BoundMember {
  const MemberInfo* member;
  uint64_t page;
  bridge::CallKind kind;
  CallForwarder forward;
};

// Functions become ordinary-looking functions (Function.prototype, a name);
// getters and setters become a configurable accessor on the global object.
// `members` must outlive the frame.
void DefineBridgeGlobals(JSGlobalContextRef context, const std::vector<MemberInfo>& members,
                         uint64_t page, CallForwarder forward);

}  // namespace orvex::webext
