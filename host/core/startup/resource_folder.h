#pragma once
// The resource folder: home of loose pages, of app.pkg and of the package's
// virtual folder. It is the program's folder followed by "resource/".

#include <string>
#include <string_view>

namespace orvex {

// "<folder of programPath>/resource/". A path without a folder gives "resource/".
std::string ResourceFolderOf(std::string_view programPath);

// The running program's resource folder, computed on first use and kept for
// the life of the process.
const std::string& ResourceFolder();

}  // namespace orvex
