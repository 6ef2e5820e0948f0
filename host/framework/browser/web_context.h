#pragma once
// The one web context every window's view shares: the package scheme, the
// bridge's web extension and the process-wide web settings are set up on it
// once, before the first view exists.
#include <functional>
#include <string>

#include <webkit2/webkit2.h>

namespace orvex {

class PackageTable;

// What the program adds to the context when it is created (the bridge's
// extension set-up). Set before the first window opens.
using WebContextSetup = std::function<void(WebKitWebContext*)>;
void SetWebContextSetup(WebContextSetup setup);

// Keeps the application's stored data (local storage, IndexedDB, caches) in
// folders named after `appId` below the user's data and cache folders,
// instead of after the program file. Set before the first window opens; an
// empty id keeps the program's name.
void SetWebsiteDataAppId(std::string appId);

// Creates the context on first use; the table is the one the package scheme
// serves from.
WebKitWebContext* SharedWebContext(const PackageTable& table);

// The media endpoint started with the context ("http://127.0.0.1:<port>/<secret>"),
// for the web processes only; empty before the context exists or when it
// could not start.
std::string MediaEndpoint();
// A private folder of this user (the bridge's) for the media endpoint's
// socket; set before the first view. Without one the endpoint listens on
// 127.0.0.1.
void SetMediaEndpointFolder(std::string folder);
// Stops the endpoint: the host calls it when its main loop ends.
void StopMediaEndpoint();

}  // namespace orvex
