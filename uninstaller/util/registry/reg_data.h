#pragma once
// The byte layout of typed registry values, kept as the Windows registry keeps
// it, so that reading a value as another type gives the same answer: texts
// are UTF-16 little-endian, numbers little-endian.
#include <cstdint>
#include <string>
#include <vector>

namespace orvex::util {

using RegData = std::vector<uint8_t>;

// Every character of the text as UTF-16LE, without a terminating null.
RegData RegTextData(const std::wstring& text);
// The UTF-16LE text up to its first null; an odd last byte counts as a
// character whose high byte is zero, as a zeroed buffer would read it.
std::wstring RegDataText(const RegData& data);

// Each text followed by a null, then one more null.
RegData RegMultiTextData(const std::vector<std::wstring>& texts);
// The texts up to the first empty one.
std::vector<std::wstring> RegDataMultiText(const RegData& data);

RegData RegDwordData(uint32_t number);
// Data of up to four bytes as a little-endian number; longer data gives 0.
uint32_t RegDataDword(const RegData& data);

RegData RegQwordData(uint64_t number);
// Data of up to eight bytes as a little-endian number; longer data gives 0.
uint64_t RegDataQword(const RegData& data);

}  // namespace orvex::util
