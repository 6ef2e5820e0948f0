#include "host/wire/media_address.h"

#include <algorithm>
#include <cctype>

#include "host/wire/trust.h"

namespace orvex::bridge {
namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

std::optional<std::string> MediaEndpointAddress(std::string_view uri, std::string_view endpoint) {
  if (endpoint.empty()) return std::nullopt;
  const std::string prefix = std::string(kPackageScheme) + "://app/";
  if (!StartsWithIgnoringCase(uri, prefix)) return std::nullopt;
  std::string_view path = uri.substr(prefix.size() - 1);
  path = path.substr(0, std::min(path.find('?'), path.find('#')));
  // Whatever the page wrote stays inside the path: no byte can end the
  // request line or start another header.
  if (std::any_of(path.begin(), path.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; }))
    return std::nullopt;
  return std::string(endpoint) + std::string(path);
}

}  // namespace orvex::bridge
