/*
 * Splits a command line with GLib's shell parser and copies the words into strings, turning a
 * parse error into an exception.
 */
#include "host/framework/process/command_line.h"

#include <glib.h>

#include <cerrno>
#include <system_error>

#include "host/framework/glib_holders.h"

namespace orvex::process {

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  int count = 0;
  gchar** argv = nullptr;
  GError* rawError = nullptr;
  if (!g_shell_parse_argv(commandLine.c_str(), &count, &argv, &rawError)) {
    GErrorPtr error(rawError);
    throw std::system_error(EINVAL, std::generic_category(),
                            error ? error->message : "command line not understood");
  }
  // Takes ownership before the copy, so the array is freed even if building the vector throws.
  std::unique_ptr<gchar*, decltype(&g_strfreev)> owned(argv, g_strfreev);
  return std::vector<std::string>(argv, argv + count);
}

}  // namespace orvex::process
