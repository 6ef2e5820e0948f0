#pragma once
// The folder and file pickers: modal GTK file choosers over the active window
// of the program. Cancelling, or having no display, gives the empty text.
// Call them from the thread that runs the GTK main loop.
#include <string>

namespace orvex::util {

std::wstring BrowseForFolder();  // title "浏览文件夹", existing local folders only
std::wstring BrowseForFile();    // one filter "所有文件(*.*)" matching every file

}  // namespace orvex::util
