#include "host/core/text/locale_charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "host/wire/utf8.h"

namespace orvex {
namespace {

class IconvHandle {
 public:
  IconvHandle(const std::string& to, const std::string& from)
      : handle_(iconv_open(to.c_str(), from.c_str())) {
    // iconv_open reports failure as (iconv_t)-1.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::invalid_argument("unknown character set conversion " + from + " -> " + to);
    }
  }
  ~IconvHandle() { iconv_close(handle_); }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  iconv_t get() const { return handle_; }

 private:
  iconv_t handle_;
};

// Length of the UTF-8 sequence a lead byte starts; 1 for a stray byte, so an
// invalid input always moves forward.
size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  if (lead >= 0xE0) {
    return lead <= 0xEF ? 3 : 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  return 1;
}

// Runs iconv over the whole input. On a byte sequence the conversion refuses,
// `replacement` is written and `skip` tells how many input bytes to drop.
// Linear in the input however many bytes are refused: the output buffer only
// ever grows by doubling, and a refused byte costs its replacement alone.
template <class SkipFn>
std::string Convert(std::string_view input, const std::string& to, const std::string& from,
                    std::string_view replacement, SkipFn skip) {
  IconvHandle cd(to, from);
  std::string out;
  out.resize(input.size() * 2 + 16);
  size_t used = 0;
  const auto makeRoom = [&](size_t room) {
    if (out.size() - used < room) out.resize(std::max(out.size() * 2, used + room));
  };
  char* in = const_cast<char*>(input.data());  // iconv's signature, it does not write
  size_t inLeft = input.size();
  while (inLeft > 0) {
    char* outPtr = out.data() + used;
    size_t outLeft = out.size() - used;
    const size_t rc = iconv(cd.get(), &in, &inLeft, &outPtr, &outLeft);
    used = out.size() - outLeft;
    if (rc != static_cast<size_t>(-1)) {
      break;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ (cannot convert) or EINVAL (incomplete sequence at the end).
    const size_t n = errno == EINVAL ? inLeft : std::min(inLeft, skip(*in));
    makeRoom(replacement.size());
    std::copy(replacement.begin(), replacement.end(), out.begin() + static_cast<ptrdiff_t>(used));
    used += replacement.size();
    in += n;
    inLeft -= n;
  }
  // Flush any shift state of stateful encodings.
  for (;;) {
    char* outPtr = out.data() + used;
    size_t outLeft = out.size() - used;
    const size_t rc = iconv(cd.get(), nullptr, nullptr, &outPtr, &outLeft);
    used = out.size() - outLeft;
    if (rc != static_cast<size_t>(-1) || errno != E2BIG) {
      break;
    }
    out.resize(out.size() * 2);
  }
  out.resize(used);
  return out;
}

// glibc's iconv, reading UTF-8, lets some ill-formed sequences through as
// they are (five-byte forms such as F9 90 97 90 9B), so the promise of valid
// UTF-8 is kept here, by the one decoder the host judges UTF-8 with: each
// maximal ill-formed subsequence becomes U+FFFD.
std::string ReplaceIllFormedUtf8(std::string text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const Utf8Sequence seq = DecodeUtf8(text, pos);
    if (!seq.valid) break;
    pos += seq.length;
  }
  if (pos == text.size()) return text;
  std::string out(text, 0, pos);
  while (pos < text.size()) {
    const Utf8Sequence seq = DecodeUtf8(text, pos);
    if (seq.valid) {
      out.append(text, pos, seq.length);
    } else {
      out += "\xEF\xBF\xBD";
    }
    pos += seq.length;
  }
  return out;
}

}  // namespace

std::string LocaleCharset() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || *codeset == '\0' || strcasecmp(codeset, "ANSI_X3.4-1968") == 0 ||
      strcasecmp(codeset, "ASCII") == 0 || strcasecmp(codeset, "US-ASCII") == 0) {
    return "UTF-8";
  }
  return codeset;
}

std::string Utf8ToCharset(std::string_view utf8, const std::string& charset) {
  return Convert(utf8, charset, "UTF-8", "?",
                 [](char lead) { return Utf8SequenceLength(static_cast<unsigned char>(lead)); });
}

std::string CharsetToUtf8(std::string_view bytes, const std::string& charset) {
  return ReplaceIllFormedUtf8(
      Convert(bytes, "UTF-8", charset, "\xEF\xBF\xBD", [](char) { return size_t{1}; }));
}

std::string ToLocaleCharset(std::string_view utf8) { return Utf8ToCharset(utf8, LocaleCharset()); }

std::string FromLocaleCharset(std::string_view bytes) {
  return CharsetToUtf8(bytes, LocaleCharset());
}

}  // namespace orvex
