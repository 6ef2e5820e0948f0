#pragma once
// The bridge's globals in one frame, made with JavaScriptCore's C API: every
// call of a member runs straight from the engine into the forwarder, with no
// closure marshalling or value wrappers between them.
#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/wire/protocol.h"

namespace orvex::webext {

struct MemberInfo {
  std::string name;
  uint8_t flags = 0;  // kMember* of extension_data.h
  int declaredArgs = 0;
};

// One trusted frame's document, as it was when it got the bridge: every call
// of its members names it, so the host judges the calling frame.
struct FrameDocument {
  uint64_t id = 0;
  bool mainFrame = true;
  std::string uri;
};

// What one script function of one frame stands for.
struct BoundMember;
using CallForwarder = JSValueRef (*)(JSContextRef context, const BoundMember& bound, size_t argc,
                                     const JSValueRef argv[]);
struct BoundMember {
  const MemberInfo* member;
  uint64_t page;
  std::shared_ptr<const FrameDocument> document;
  bridge::CallKind kind;
  CallForwarder forward;
};

// Functions become ordinary-looking functions (Function.prototype, a name);
// getters and setters become a configurable accessor on the global object.
// `members` must outlive the frame.
void DefineBridgeGlobals(JSGlobalContextRef context, const std::vector<MemberInfo>& members,
                         uint64_t page, std::shared_ptr<const FrameDocument> document,
                         CallForwarder forward);

}  // namespace orvex::webext
