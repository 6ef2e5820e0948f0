/*
 * Turns loosely typed call arguments and observed window state into plain values, without touching
 * a window. Missing or unusable arguments fall back to defaults or 0 instead of raising an error;
 * only an open request without an address is refused.
 */
#include "host/core/window/window_rules.h"

#include <nlohmann/json.hpp>

#include "host/wire/script_conversions.h"

namespace orvex {

int GetWindowStateCode(const ObservedWindowState& state) {
  // The order decides when several flags apply: a minimised window that is also maximised answers
  // 1, and a hidden maximised one answers 3.
  if (state.iconic) return 1;
  if (!state.viewable) return 3;
  if (state.maximized) return 2;
  return 0;
}

int WindowStatePropertyCode(const ObservedWindowState& state) {
  const int code = GetWindowStateCode(state);
  return code == 0 ? 4 : code;
}

WindowStateAction StateActionForCode(int32_t code) {
  switch (code) {
    case 1:
      return WindowStateAction::Minimize;
    case 2:
      return WindowStateAction::Maximize;
    case 3:
      return WindowStateAction::Hide;
    case 4:
      return WindowStateAction::ShowNormal;
    default:
      return WindowStateAction::Restore;
  }
}

double OpacityForTransparency(int32_t value) {
  if (value < 0 || value > 255) return 1.0;
  // A value of 51 gives 204 / 255, an opacity of 0.8.
  return static_cast<double>(255 - value) / 255.0;
}

std::string OpenWindowAddress(std::string_view address, std::string_view resourceFolder) {
  if (address.find("://") != std::string_view::npos) return std::string(address);
  std::string folder(resourceFolder);
  // An empty folder gets no slash, which would turn the relative address into one from the root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + std::string(address);
}

int32_t ObjectPropertyInt(const bridge::ValueView& object, std::string_view name) {
  if (object.kind != bridge::ValueKind::Object && object.kind != bridge::ValueKind::Array) return 0;
  const auto json = nlohmann::json::parse(object.text, nullptr, false);
  // Text that does not parse gives a discarded value, which is no object either, so it ends here
  // as 0; so does an array, though it passes the kind check above.
  if (!json.is_object()) return 0;
  const auto it = json.find(name);
  if (it == json.end()) return 0;
  if (it->is_number()) return bridge::ToInt32(it->get<double>());
  if (it->is_string()) return bridge::ToInt32(bridge::StringToNumber(it->get<std::string>()));
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  return 0;
}

TRect ReadRectObject(const bridge::ValueView& object) {
  return TRect{ObjectPropertyInt(object, "Left"), ObjectPropertyInt(object, "Top"),
               ObjectPropertyInt(object, "Right"), ObjectPropertyInt(object, "Bottom")};
}

bool ReadOpenWindowRequest(const bridge::CallContext& ctx, OpenWindowRequest& out) {
  // Clears what an earlier request left in `out`, so arguments not passed take the defaults.
  out = OpenWindowRequest{};
  if (ctx.ParamCount() < 2) return false;
  out.address = ctx.ParamString(1);
  if (out.address.empty()) return false;
  // A rectangle that was passed replaces the default as a whole: one without "Right" gets 0 there,
  // not 800.
  if (ctx.ParamCount() > 2) out.rect = ReadRectObject(ctx.Param(2));
  if (ctx.ParamCount() > 3) out.center = ctx.ParamBool(3);
  if (ctx.ParamCount() > 4) out.show = ctx.ParamBool(4);
  if (ctx.ParamCount() > 5) out.transparent = ctx.ParamBool(5);
  return true;
}

int ResizedDimension(int32_t asked, int current) { return asked >= 0 ? asked : current; }

DialogTexts ReadDialogTexts(const bridge::CallContext& ctx, bool withDefaultText) {
  DialogTexts texts;
  const int count = ctx.ParamCount();
  if (count > 0) texts.message = ctx.ParamString(0);
  if (withDefaultText) {
    // Index 1 is the default text for a prompt but the title for the other dialogs, so the flag
    // has to match the kind of dialog.
    if (count > 1) texts.defaultText = ctx.ParamString(1);
    if (count > 2) texts.title = ctx.ParamString(2);
  } else if (count > 1) {
    texts.title = ctx.ParamString(1);
  }
  return texts;
}

}  // namespace orvex
