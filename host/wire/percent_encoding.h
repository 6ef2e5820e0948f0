#pragma once
// Percent-encoding of bytes for addresses: the socket path in a media
// address, a file's path in a package address.
#include <string>
#include <string_view>

namespace orvex::bridge {

// RFC 3986's unreserved characters: letters, digits and "-._~".
bool IsUnreserved(unsigned char c);

// Appends `text` to `out`, each byte that `kept` refuses as "%XX" (upper-case
// hexadecimal).
void AppendPercentEncoded(std::string& out, std::string_view text,
                          bool (*kept)(unsigned char) = IsUnreserved);

// `text` with every byte but the unreserved ones percent-encoded.
std::string PercentEncoded(std::string_view text);

}  // namespace orvex::bridge
