#include "host/core/text/caption_text.h"

namespace orvex {

std::string_view ClampCaption(std::string_view caption, std::size_t maxCharacters) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // Continuation bytes (10xxxxxx) belong to the character before them.
    if ((static_cast<unsigned char>(caption[i]) & 0xC0) == 0x80) continue;
    if (characters == maxCharacters) return caption.substr(0, i);
    ++characters;
  }
  return caption;
}

}  // namespace orvex
