#include "uninstaller/util/text/json.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cinttypes>
#include <cstdlib>
#include <exception>

#include "uninstaller/util/files/text_file.h"
#include "uninstaller/util/text/convert.h"

namespace orvex::util {

namespace {

// The member when `value` is an object holding it, else null.
const Json::Value* FindMember(const Json::Value& value, const std::string& name) {
  if (!value.isObject()) return nullptr;
  return value.find(name.data(), name.data() + name.size());
}

}  // namespace

bool LoadJsonFile(const std::wstring& path, Json::Value& value) {
  try {
    std::wstring text;
    if (!ReadTextFileUtf8(path, text)) return false;
    Json::Reader reader;  // default features: comments allowed
    const std::string document = WideToUtf8(text);
    return reader.parse(document, value, true) && value.isObject();
  } catch (const std::exception&) {
    // JsonCpp throws on documents nested beyond its depth limit; memory can
    // run out on a huge file.
    return false;
  }
}

bool SaveJsonFile(const std::wstring& path, const Json::Value& value) {
  std::string styled;
  try {
    styled = Json::StyledWriter().write(value);
  } catch (const std::exception&) {
    return false;
  }
  return WriteTextFileUtf8(path, Utf8ToWide(styled));
}

std::string GetJsonString(const Json::Value& value, const std::string& name) {
  const Json::Value* member = FindMember(value, name);
  if (!member) return {};
  if (member->isString()) return member->asString();
  if (member->isInt64()) return std::to_string(member->asInt64());
  if (member->isIntegral()) return std::to_string(member->asUInt64());
  return {};
}

int64_t GetJsonInt64(const Json::Value& value, const std::string& name) {
  const Json::Value* member = FindMember(value, name);
  if (!member) return 0;
  if (member->isInt64()) return member->asInt64();
  if (member->isIntegral()) return INT64_MAX;  // only values above the range are left
  if (member->isString()) return std::strtoll(member->asCString(), nullptr, 10);
  return 0;
}

bool GetJsonBool(const Json::Value& value, const std::string& name) {
  const Json::Value* member = FindMember(value, name);
  return member && member->isBool() && member->asBool();
}

}  // namespace orvex::util
