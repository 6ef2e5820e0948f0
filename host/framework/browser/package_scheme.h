#pragma once
// The package URI scheme: every local file a page reads arrives here as
// "orvex://app/abs/path" and is answered from the package table first
// (case-insensitive names), then from the disk, else with a 404 answer.
// HTTP byte ranges are honoured so media inside a package can seek.
#include <webkit2/webkit2.h>

namespace orvex {

class PackageTable;

// Registers the scheme on the context as local, secure and CORS-enabled.
// The table must outlive the context (both live for the whole process).
void RegisterPackageScheme(WebKitWebContext* context, const PackageTable& table);

}  // namespace orvex
