// preload.json comes inside the package, written by whoever made it.
#include <span>

#include "fuzz/support/fuzz_target.h"
#include "host/core/startup/preload_config.h"
#include "host/core/text/outside_json.h"

ORVEX_FUZZ_TARGET("preload_config") {
  try {
    const auto config = orvex::ParsePreloadConfig(std::span<const uint8_t>(data, size));
    if (config) {
      // A description is only ever accepted with its start page.
      ORVEX_FUZZ_CHECK(config->Url.size() <= size);
      ORVEX_FUZZ_CHECK(config->Title.size() <= size);
    }
  } catch (const orvex::OutsideJsonLimitError&) {
    // Text past the size or nesting limits is refused this way, by design:
    // start-up reports it. Every other exception is a fault.
  }
  return 0;
}
