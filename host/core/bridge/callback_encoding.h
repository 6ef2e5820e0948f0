#pragma once
// How data reaches page callbacks: the URL-style encoding of callback data,
// and the script texts that call a page function by name.
#include <string>
#include <string_view>

namespace orvex::bridge {

// ASCII letters, digits and ! $ ' ( ) * - . @ _ stay; a space becomes "+";
// every other byte of the UTF-8 text becomes "%" and two uppercase hex
// digits. Pages undo it with their URL decoding.
std::string EncodeCallbackData(std::string_view text);

// `text` as a double-quoted script string literal: backslash, double quote
// and control characters (and the two line separators) escaped.
std::string ScriptStringLiteral(std::string_view text);

// A name the host may call: an identifier path ("onDone", "app.jobs.onDone";
// ASCII letters, digits, "_" and "$", no empty part). The script texts below
// are empty for any other name: a name is never pasted into script unchecked.
bool IsCallbackName(std::string_view name);

// name("message"); with the message as a string literal: the synchronous
// callback run while a bridge call is still in progress.
std::string BuildExecCallbackScript(std::string_view callbackName, std::string_view message);

// name("data") for a posted callback whose data is already encoded. The data
// still goes through the literal escaper: for encoded data that changes
// nothing, and a sender that forgot to encode cannot break out of the string.
std::string BuildPostedCallbackScript(std::string_view callbackName, std::string_view data);

// receiver(notice) for a notice: the notice as it is when it is one JSON
// value, else as a string literal.
std::string BuildNoticeScript(std::string_view receiver, std::string_view notice);

}  // namespace orvex::bridge
