#pragma once
// Script values to and from the bridge's tagged values, through
// JavaScriptCore's C API: a call's arguments and its answer cross here on
// every bridge call, so nothing is wrapped in GObjects on the way.
#include <JavaScriptCore/JavaScript.h>

#include <string>

#include "host/wire/value.h"

namespace orvex::webext {

// Appends one argument as a tagged value. Functions, symbols, BigInts and undefined
// go as undefined; objects and arrays as their JSON (an empty one when they
// have none, a cycle for example).
void PutScriptValue(std::string& out, JSContextRef context, JSValueRef value);

// The script value of an answer. JSON that does not parse answers null.
JSValueRef MakeScriptValue(JSContextRef context, const bridge::ValueView& value);

}  // namespace orvex::webext
