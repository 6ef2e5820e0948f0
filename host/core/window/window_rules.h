#pragma once
// The rules of the window calls that need no display: the two state scales,
// what a state code asks for, the transparency-to-opacity mapping, where an
// address handed to "OpenWindow" points, and how the calls read their
// rectangle, size and dialog arguments.
#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/bridge/call_context.h"
#include "host/core/bridge/records.h"

namespace orvex {

// What the X server and the window manager say about a window.
struct ObservedWindowState {
  bool iconic = false;     // minimised
  bool viewable = false;   // mapped and shown
  bool maximized = false;  // both directions
};

// GetWindowState's scale: 0 shown normally, 1 minimised, 2 maximised,
// 3 not visible. A minimised window is unmapped on X11 but still counts as
// minimised, as it counts as visible-and-iconic elsewhere.
int GetWindowStateCode(const ObservedWindowState& state);
// Answered when the argument is no number or no window.
inline constexpr int kNoWindowState = -1;
// The WindowState property's scale: the same, except that a normally shown
// window is 4.
int WindowStatePropertyCode(const ObservedWindowState& state);

enum class WindowStateAction { Minimize, Maximize, Hide, ShowNormal, Restore };
// 1 minimise, 2 maximise, 3 hide, 4 show normally, anything else restore.
WindowStateAction StateActionForCode(int32_t code);

// The opacity (0..1) for a Transparency value: 0 is opaque, 255 invisible,
// anything outside 0..255 opaque.
double OpacityForTransparency(int32_t value);

// An address without "://" is taken relative to the resource folder, which
// keeps its trailing "/"; package entries live below it ("app.pkg/..."), so a
// packaged page opens another page of its package that way.
std::string OpenWindowAddress(std::string_view address, std::string_view resourceFolder);

// A property of an object argument read as a script integer (ToInt32 of the
// property's value; a missing property or a non-object reads as 0).
int32_t ObjectPropertyInt(const bridge::ValueView& object, std::string_view name);

// A TRect object argument's Left, Top, Right and Bottom.
TRect ReadRectObject(const bridge::ValueView& object);

struct OpenWindowRequest {
  std::string address;  // as given
  TRect rect{0, 0, 800, 600};
  bool center = true;
  bool show = true;
  bool transparent = false;
};
// Reads "OpenWindow"'s arguments (index 1 on; 0 is the operation name) over
// the defaults. False when no address was passed or it is empty.
bool ReadOpenWindowRequest(const bridge::CallContext& ctx, OpenWindowRequest& out);

// "Resize": a width or height of 0 or more replaces the current one, a
// negative one keeps it.
int ResizedDimension(int32_t asked, int current);

struct DialogTexts {
  std::string message;
  std::string defaultText;                         // prompt only
  std::string title = "\xe6\x8f\x90\xe7\xa4\xba";  // "提示"
};
// alert and confirm: message, title. prompt: message, default text, title.
// Arguments that were not passed keep the defaults; further ones are ignored.
DialogTexts ReadDialogTexts(const bridge::CallContext& ctx, bool withDefaultText);

}  // namespace orvex
