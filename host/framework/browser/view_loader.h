#pragma once
// Loading an address into a view the way windows have always classified it
// (local file, URL or markup, with its "Load[N] : " debug line). Local files
// and file: URLs go through the package scheme, so the package table is
// consulted before the disk wherever a page came from.
#include <string>

#include <webkit2/webkit2.h>

namespace orvex {

void LoadAddressInView(WebKitWebView* view, const std::string& address);
// Loads a local path (through the package scheme).
void LoadLocalFileInView(WebKitWebView* view, const std::string& path);
// The address the program itself last loaded into the view (empty when
// none): a window the program opened on a remote page may show it.
std::string HostLoadedAddress(WebKitWebView* view);

}  // namespace orvex
