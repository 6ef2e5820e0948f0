#pragma once
// JSON files and object members through JsonCpp.
#include <json/value.h>

#include <cstdint>
#include <string>

namespace orvex::util {

// Reads the UTF-8 file and parses it (comments allowed and kept); true only
// when it parses and its root is an object.
bool LoadJsonFile(const std::wstring& path, Json::Value& value);

// Writes the value in JsonCpp's styled form as a UTF-8 file; the result of
// WriteTextFileUtf8.
bool SaveJsonFile(const std::wstring& path, const Json::Value& value);

// A string member's text, or an integral member's decimal text; otherwise
// (no object, no such member, another type) the empty text.
std::string GetJsonString(const Json::Value& value, const std::string& name);

// An integral member's value (integral values above the signed range give its
// largest value), or a string member read as a base-10 number; otherwise 0.
int64_t GetJsonInt64(const Json::Value& value, const std::string& name);

// True only for a Boolean member holding true.
bool GetJsonBool(const Json::Value& value, const std::string& name);

}  // namespace orvex::util
