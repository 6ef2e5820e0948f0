#pragma once
// SYS's file and folder dialogs: modal GTK file choosers owned by the
// calling window.
#include "host/core/bridge/members.h"

namespace orvex::ops {

bridge::Value OpenDialog(bridge::CallContext& ctx);
bridge::Value SaveDialog(bridge::CallContext& ctx);
bridge::Value SelectDirectory(bridge::CallContext& ctx);

}  // namespace orvex::ops
