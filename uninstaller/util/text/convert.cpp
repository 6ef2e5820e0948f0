#include "uninstaller/util/text/convert.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cwchar>

namespace orvex::util {

namespace {

std::wstring_view UpToNul(std::wstring_view text) {
  const auto nul = text.find(L'\0');
  return nul == std::wstring_view::npos ? text : text.substr(0, nul);
}

std::string_view UpToNul(std::string_view text) {
  const auto nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// The locale's charset is "ANSI_X3.4-1968" until a program calls setlocale;
// an unknown or ASCII charset falls back to UTF-8, which every Linux desktop uses.
bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  const std::string_view cs = codeset ? codeset : "";
  return cs.empty() || cs == "UTF-8" || cs == "utf8" || cs == "ANSI_X3.4-1968";
}

// Converts with iconv. A character the target charset cannot hold, or a byte
// that is not valid in the source charset, becomes `replacement`, as the
// system converters put a default character in its place.
std::string Iconv(const char* to, const char* from, std::string_view in,
                  std::string_view replacement, bool source_is_utf8) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  size_t used = 0;
  while (src_left > 0) {
    char* dst = out.data() + used;
    size_t dst_left = out.size() - used;
    const size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    used = out.size() - dst_left;
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // Skip the offending character: a whole UTF-8 sequence, or one byte.
    size_t skip = 1;
    while (source_is_utf8 && skip < src_left &&
           (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80) {
      ++skip;
    }
    src += skip;
    src_left -= skip;
    if (out.size() - used < replacement.size()) out.resize(out.size() * 2);
    out.replace(used, replacement.size(), replacement);
    used += replacement.size();
  }
  iconv_close(cd);
  out.resize(used);
  return out;
}

constexpr wchar_t kByteEscapeBase = 0xDC00;

std::string EncodeUtf8(std::wstring_view text, bool escape) {
  std::string out;
  text = UpToNul(text);
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<char32_t>(text[i]);
    const bool paired = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() &&
                        text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (escape && !paired && c >= kByteEscapeBase + 0x80 && c <= kByteEscapeBase + 0xFF) {
      out += static_cast<char>(c - kByteEscapeBase);
      continue;
    }
    // Text that came from UTF-16 may still hold a surrogate pair: join it.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      const auto low = static_cast<char32_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Invalid bytes become U+FFFD, or with `escape` the reversible stand-ins of
// convert.h.
std::wstring DecodeUtf8(std::string_view text, bool escape) {
  text = UpToNul(text);
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (cb & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are invalid too.
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (ok && (c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) {
      ok = false;
    }
    if (!ok) {
      // An invalid sequence becomes U+FFFD, as the system converter does.
      out += escape ? static_cast<wchar_t>(kByteEscapeBase + b) : L'\uFFFD';
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(c);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Locale bytes to wide text through iconv's wide-character form, each byte
// the charset rejects becoming its stand-in.
std::wstring LocaleToWideEscaped(std::string_view in) {
  iconv_t cd = iconv_open("WCHAR_T", nl_langinfo(CODESET));
  if (cd == reinterpret_cast<iconv_t>(-1)) return DecodeUtf8(in, true);
  std::wstring out(in.size() + 16, L'\0');
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  size_t used = 0;  // in wide characters
  while (src_left > 0) {
    char* dst = reinterpret_cast<char*>(out.data() + used);
    size_t dst_left = (out.size() - used) * sizeof(wchar_t);
    const size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    used = out.size() - dst_left / sizeof(wchar_t);
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    if (used == out.size()) out.resize(out.size() * 2);
    out[used++] = static_cast<wchar_t>(kByteEscapeBase + static_cast<unsigned char>(*src));
    ++src;
    --src_left;
  }
  iconv_close(cd);
  out.resize(used);
  return out;
}

bool IsByteEscape(wchar_t c) { return c >= kByteEscapeBase + 0x80 && c <= kByteEscapeBase + 0xFF; }

}  // namespace

std::wstring Utf8ToWide(std::string_view text) { return DecodeUtf8(text, false); }

bool LocaleCharsetIsUtf8() { return LocaleIsUtf8(); }

std::string WideToAnsi(std::wstring_view text) {
  std::string utf8 = WideToUtf8(text);
  if (LocaleIsUtf8()) return utf8;
  return Iconv(nl_langinfo(CODESET), "UTF-8", utf8, "?", true);
}

std::wstring AnsiToWide(std::string_view text) {
  text = UpToNul(text);
  if (LocaleIsUtf8()) return Utf8ToWide(text);
  return Utf8ToWide(Iconv("UTF-8", nl_langinfo(CODESET), text, "\xEF\xBF\xBD", false));
}

std::string WideToUtf8(std::wstring_view text) { return EncodeUtf8(text, false); }

std::string WideToOsBytes(std::wstring_view text) {
  if (LocaleIsUtf8()) return EncodeUtf8(text, true);
  // Runs of characters go through the charset; stand-ins become their bytes.
  text = UpToNul(text);
  std::string out;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsByteEscape(text[i])) continue;
    out += WideToAnsi(text.substr(start, i - start));
    if (i < text.size()) out += static_cast<char>(text[i] - kByteEscapeBase);
    start = i + 1;
  }
  return out;
}

std::wstring OsBytesToWide(std::string_view text) {
  text = UpToNul(text);
  if (LocaleIsUtf8()) return DecodeUtf8(text, true);
  return LocaleToWideEscaped(text);
}

}  // namespace orvex::util
