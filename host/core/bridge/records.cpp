/*
 * Writes record fields as JSON members, one overload per field type. Each ends with a comma, the
 * last of which RecordToJSObject turns into the closing brace.
 */
#include "host/core/bridge/records.h"

namespace orvex::bridge {
namespace {

void AppendName(std::string& json, const char* name) {
  AppendJsonString(json, name);
  json += ':';
}

}  // namespace

void AppendField(std::string& json, const char* name, int32_t v) {
  AppendName(json, name);
  json += std::to_string(v);
  json += ',';
}

void AppendField(std::string& json, const char* name, int64_t v) {
  // The unsigned steps keep just the low 32 bits: 3000000000 is written as -1294967296, and
  // 4294967301 as 5.
  AppendField(json, name, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))));
}

void AppendField(std::string& json, const char* name, bool v) {
  AppendName(json, name);
  json += v ? "true" : "false";
  json += ',';
}

void AppendField(std::string& json, const char* name, double v) {
  AppendName(json, name);
  AppendJsonNumber(json, v);
  json += ',';
}

void AppendField(std::string& json, const char* name, const std::string& v) {
  AppendName(json, name);
  AppendJsonString(json, v);
  json += ',';
}

}  // namespace orvex::bridge
