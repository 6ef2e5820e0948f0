#pragma once
// The resource folder: home of loose pages, of app.pkg and of the package's
// virtual folder. It is the program's folder followed by "resource/".

#include <string>
#include <string_view>

namespace orvex {

// "<folder of programPath>/resource/". A path without a folder gives "resource/".
std::string ResourceFolderOf(std::string_view programPath);

// The running program's resource folder, computed on first use and kept for
// the life of the process; the folder given to UseResourceFolder instead,
// when there was one.
const std::string& ResourceFolder();

// Makes `folder` (absolute, with or without a trailing "/") the resource
// folder: `Orvex --app DIR` runs a folder of loose files from anywhere. Call
// it before anything asks for ResourceFolder().
void UseResourceFolder(const std::string& folder);

}  // namespace orvex
