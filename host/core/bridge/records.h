#pragma once
// Fixed records that members hand to pages as script objects, field by field
// in declaration order under the field's own name.
#include <cstdint>
#include <string>
#include <tuple>

#include "host/wire/value.h"

namespace orvex {

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TMonitorData {
  int32_t Index = 0;
  bool Primary = false;
  int32_t Left = 0, Right = 0, Top = 0, Bottom = 0;
};
struct TDesktopSize {
  int32_t Width = 0, Height = 0;
};
struct TFileDetailInfo {
  std::string Path;
  int64_t FileSize = 0;
};
struct TImageDetailInfo {
  int64_t Width = 0, Height = 0;
};
struct TSystemTaskBarInfo {
  int32_t Height = 0, AutoHide = 0;
};

namespace bridge {

template <typename Record, typename Member>
struct Field {
  const char* name;
  Member Record::*member;
};

// RecordFields<T>::fields lists a record's fields in order. A type without
// such a description has no script form.
template <typename T>
struct RecordFields;

#define ORVEX_FIELD(R, f) \
  Field<R, decltype(R::f)> { #f, &R::f }
template <>
struct RecordFields<TRect> {
  static constexpr auto fields = std::tuple{ORVEX_FIELD(TRect, Left), ORVEX_FIELD(TRect, Top),
                                            ORVEX_FIELD(TRect, Right), ORVEX_FIELD(TRect, Bottom)};
};
template <>
struct RecordFields<TMonitorData> {
  static constexpr auto fields =
      std::tuple{ORVEX_FIELD(TMonitorData, Index), ORVEX_FIELD(TMonitorData, Primary),
                 ORVEX_FIELD(TMonitorData, Left),  ORVEX_FIELD(TMonitorData, Right),
                 ORVEX_FIELD(TMonitorData, Top),   ORVEX_FIELD(TMonitorData, Bottom)};
};
template <>
struct RecordFields<TDesktopSize> {
  static constexpr auto fields =
      std::tuple{ORVEX_FIELD(TDesktopSize, Width), ORVEX_FIELD(TDesktopSize, Height)};
};
template <>
struct RecordFields<TFileDetailInfo> {
  static constexpr auto fields =
      std::tuple{ORVEX_FIELD(TFileDetailInfo, Path), ORVEX_FIELD(TFileDetailInfo, FileSize)};
};
template <>
struct RecordFields<TImageDetailInfo> {
  static constexpr auto fields =
      std::tuple{ORVEX_FIELD(TImageDetailInfo, Width), ORVEX_FIELD(TImageDetailInfo, Height)};
};
template <>
struct RecordFields<TSystemTaskBarInfo> {
  static constexpr auto fields = std::tuple{ORVEX_FIELD(TSystemTaskBarInfo, Height),
                                            ORVEX_FIELD(TSystemTaskBarInfo, AutoHide)};
};
#undef ORVEX_FIELD

template <typename T>
concept DescribedRecord = requires {
  RecordFields<T>::fields;
};

// One field's script form, appended as `"name":value`.
void AppendField(std::string& json, const char* name, int32_t v);
// 64-bit fields reach the page as their low 32 bits, read as a signed 32-bit
// integer: 2^31 arrives as -2^31.
void AppendField(std::string& json, const char* name, int64_t v);
void AppendField(std::string& json, const char* name, bool v);
void AppendField(std::string& json, const char* name, double v);
void AppendField(std::string& json, const char* name, const std::string& v);

}  // namespace bridge

// The record as a new script object; null for a type without a description.
template <typename T>
bridge::Value RecordToJSObject(const T& record) {
  if constexpr (bridge::DescribedRecord<T>) {
    std::string json = "{";
    std::apply(
        [&](const auto&... f) { (bridge::AppendField(json, f.name, record.*(f.member)), ...); },
        bridge::RecordFields<T>::fields);
    json.back() == ',' ? void(json.back() = '}') : void(json += '}');
    return bridge::Value::Object(std::move(json));
  } else {
    return bridge::Value::Null();
  }
}

}  // namespace orvex
