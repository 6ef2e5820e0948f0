// Registry value data: the uninstaller's registry store keeps raw bytes that
// any program of the user may have written, and reads them as any type.
#include <vector>

#include "fuzz/support/fuzz_target.h"
#include "uninstaller/util/registry/reg_data.h"

ORVEX_FUZZ_TARGET("registry_data") {
  using namespace orvex::util;
  const RegData bytes(data, data + size);

  // As text: written back, it gives the units before the first null (an odd
  // last byte reads as a unit with a zero high byte).
  const std::wstring text = RegDataText(bytes);
  const RegData written = RegTextData(text);
  RegData expected;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const uint8_t low = bytes[i];
    const uint8_t high = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    if (low == 0 && high == 0) break;
    expected.push_back(low);
    expected.push_back(high);
  }
  ORVEX_FUZZ_CHECK(written == expected);

  const std::vector<std::wstring> texts = RegDataMultiText(bytes);
  for (const auto& item : texts) ORVEX_FUZZ_CHECK(!item.empty());
  // Written as a list and read again, the texts stay the same.
  ORVEX_FUZZ_CHECK(RegDataMultiText(RegMultiTextData(texts)) == texts);

  const uint32_t dword = RegDataDword(bytes);
  if (size > 4) ORVEX_FUZZ_CHECK(dword == 0);
  if (size == 4) ORVEX_FUZZ_CHECK(RegDwordData(dword) == bytes);
  const uint64_t qword = RegDataQword(bytes);
  if (size > 8) ORVEX_FUZZ_CHECK(qword == 0);
  if (size == 8) ORVEX_FUZZ_CHECK(RegQwordData(qword) == bytes);
  return 0;
}
