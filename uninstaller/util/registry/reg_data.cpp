/*
 * Converts texts and numbers to the raw bytes of registry values and back. Texts pass through
 * 16-bit units, appended low byte first and regrouped by Units before decoding; numbers go through
 * one pair of little-endian helpers parameterised by width. Decoders accept data of whatever
 * length, since a value may be read as a type it was not written as.
 */
#include "uninstaller/util/registry/reg_data.h"

namespace orvex::util {

namespace {

void AppendUnit(RegData& data, uint32_t unit) {
  data.push_back(static_cast<uint8_t>(unit & 0xFF));
  data.push_back(static_cast<uint8_t>(unit >> 8));
}

void AppendUtf16(RegData& data, const std::wstring& text) {
  for (const wchar_t wc : text) {
    const auto c = static_cast<uint32_t>(wc);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // U+1F600 minus 0x10000 is 0xF600; its high bits give 0xD83D and its low ten bits 0xDE00.
      AppendUnit(data, 0xD800 + ((c - 0x10000) >> 10));
      AppendUnit(data, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      AppendUnit(data, c > 0x10FFFF ? 0xFFFD : c);
    }
  }
}

std::vector<uint32_t> Units(const RegData& data) {
  std::vector<uint32_t> units;
  units.reserve((data.size() + 1) / 2);
  for (size_t i = 0; i < data.size(); i += 2) {
    units.push_back(data[i] | (i + 1 < data.size() ? data[i + 1] << 8 : 0));
  }
  return units;
}

// Decodes units [begin, end), joining surrogate pairs.
std::wstring FromUnits(const std::vector<uint32_t>& units, size_t begin, size_t end) {
  std::wstring text;
  for (size_t i = begin; i < end; ++i) {
    uint32_t c = units[i];
    // A surrogate without its partner inside the range is kept as it stands.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < end && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    }
    text += static_cast<wchar_t>(c);
  }
  return text;
}

uint64_t LittleEndian(const RegData& data, size_t width) {
  if (data.size() > width) return 0;
  uint64_t number = 0;
  // Runs from the last byte down, so the bytes 34 12 give 0x1234; empty data gives 0.
  for (size_t i = data.size(); i-- > 0;) number = (number << 8) | data[i];
  return number;
}

RegData LittleEndianBytes(uint64_t number, size_t width) {
  RegData data(width);
  for (size_t i = 0; i < width; ++i) data[i] = static_cast<uint8_t>(number >> (8 * i));
  return data;
}

}  // namespace

RegData RegTextData(const std::wstring& text) {
  RegData data;
  AppendUtf16(data, text);
  return data;
}

std::wstring RegDataText(const RegData& data) {
  const std::vector<uint32_t> units = Units(data);
  size_t end = 0;
  while (end < units.size() && units[end] != 0) ++end;
  return FromUnits(units, 0, end);
}

RegData RegMultiTextData(const std::vector<std::wstring>& texts) {
  RegData data;
  for (const auto& text : texts) {
    AppendUtf16(data, text);
    AppendUnit(data, 0);
  }
  AppendUnit(data, 0);
  return data;
}

std::vector<std::wstring> RegDataMultiText(const RegData& data) {
  const std::vector<uint32_t> units = Units(data);
  std::vector<std::wstring> texts;
  size_t start = 0;
  // Going one step past the last unit lets a final text without its null be returned too.
  for (size_t i = 0; i <= units.size(); ++i) {
    if (i < units.size() && units[i] != 0) continue;
    // For a, 0, b, 0, 0 the texts end at 1 and 3, start becomes 4, and the null at 4 stops the
    // loop.
    if (i == start) break;  // an empty text ends the list
    texts.push_back(FromUnits(units, start, i));
    start = i + 1;
  }
  return texts;
}

RegData RegDwordData(uint32_t number) { return LittleEndianBytes(number, 4); }
uint32_t RegDataDword(const RegData& data) { return static_cast<uint32_t>(LittleEndian(data, 4)); }
RegData RegQwordData(uint64_t number) { return LittleEndianBytes(number, 8); }
uint64_t RegDataQword(const RegData& data) { return LittleEndian(data, 8); }

}  // namespace orvex::util
