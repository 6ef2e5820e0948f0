/*
 * Opens a program, document, folder or address, optionally under another user's identity, and
 * reports the outcome as an OpenError. ShellOpen sorts the request: a scheme other than file goes
 * to that scheme's default application, and the rest becomes a path. OpenPath runs an executable
 * file directly and hands other paths to the default application for their content type. Both
 * application routes meet in LaunchWithApp. With wait set, a call returns only after the started
 * processes end; otherwise it reports just the start.
 */
#include "uninstaller/util/process/shell_open.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "uninstaller/util/process/child_launch.h"
#include "uninstaller/util/process/command_line.h"
#include "uninstaller/util/text/convert.h"

namespace orvex::util {

namespace process_detail {
namespace {

// A unique_ptr does not call its deleter on null, so results of GLib calls that failed can be held
// in these pointers too.
struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;
struct KeyFileFree {
  void operator()(GKeyFile* k) const { g_key_file_unref(k); }
};
struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

OpenError FromErrno(int error) {
  switch (error) {
    case 0:
      return OpenError::None;
    case ENOENT:
    // ENOTDIR arises when a path leads through something that is not a folder, so the target
    // cannot exist.
    case ENOTDIR:
      return OpenError::NotFound;
    case EACCES:
    case EPERM:
      return OpenError::Denied;
    default:
      return OpenError::Failed;
  }
}

std::optional<std::string> FindOnPath(const std::string& name) {
  // The search uses the PATH of the calling process, also when the program will run as another
  // user.
  GCharPtr found(g_find_program_in_path(name.c_str()));
  if (!found) return std::nullopt;
  return std::string(found.get());
}

OpenError RunProgram(const OpenRequest& request, const std::string& path) {
  LaunchRequest launch;
  launch.argv.push_back(path);
  // Empty parameters bypass the splitter, so the program then starts with its path as the only
  // argument.
  if (!request.parameters.empty()) {
    auto args = SplitCommandLineNative(request.parameters);
    if (!args) return OpenError::Failed;
    launch.argv.insert(launch.argv.end(), args->begin(), args->end());
  }
  launch.folder = WideToAnsi(request.folder);
  launch.runAs = request.runAs;
  if (!request.wait) return FromErrno(StartDetached(launch));
  int error = 0;
  const pid_t pid = StartChild(launch, error);
  if (pid <= 0) return FromErrno(error);
  // The exit code is dropped: a program that ran and reported an error still counts as opened.
  ChildWatch(pid).ExitCode();
  return OpenError::None;
}

// The ids are converted before the fork because allocating memory between fork and exec is not
// dependable in a program with threads; the child only reads them.
struct DropData {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

// Runs in the child between fork and exec (GLib calls it there).
void DropInChild(gpointer data) {
  const auto* drop = static_cast<const DropData*>(data);
  // Leaving here keeps the application from being executed with the caller's rights when the
  // identity cannot be changed.
  if (!DropIdentity(drop->uid, drop->gid, drop->groups)) _exit(127);
}

void CollectPid(GDesktopAppInfo*, GPid pid, gpointer data) {
  auto* pids = static_cast<std::vector<GPid>*>(data);
  // An exception must not travel through GLib's C code, which calls this function. A pid that
  // could not be stored is not waited for.
  try {
    pids->push_back(pid);
  } catch (...) {
  }
}

// An application that asks to be started over the session bus is started from
// its command line instead: only a started process can be waited for or run
// under the session user's identity.
GObjectPtr<GDesktopAppInfo> SpawnableApp(GAppInfo* app) {
  if (!G_IS_DESKTOP_APP_INFO(app)) return nullptr;
  auto* desktop = G_DESKTOP_APP_INFO(app);
  if (!g_desktop_app_info_get_boolean(desktop, "DBusActivatable")) {
    // The extra reference gives the returned pointer its own share, so it and the caller's pointer
    // can each release the object.
    return GObjectPtr<GDesktopAppInfo>(G_DESKTOP_APP_INFO(g_object_ref(app)));
  }
  const char* filename = g_desktop_app_info_get_filename(desktop);
  if (!filename) return nullptr;
  std::unique_ptr<GKeyFile, KeyFileFree> keys(g_key_file_new());
  if (!g_key_file_load_from_file(keys.get(), filename, G_KEY_FILE_KEEP_TRANSLATIONS, nullptr)) {
    return nullptr;
  }
  // Only the copy in memory loses the key; the desktop file on disk stays as it is.
  g_key_file_remove_key(keys.get(), G_KEY_FILE_DESKTOP_GROUP, "DBusActivatable", nullptr);
  return GObjectPtr<GDesktopAppInfo>(g_desktop_app_info_new_from_keyfile(keys.get()));
}

OpenError LaunchWithApp(const OpenRequest& request, GAppInfo* app, const std::string& uri) {
  const auto desktop = SpawnableApp(app);
  if (!desktop) return OpenError::Failed;
  GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
  DropData drop;
  // The optional runAs is dereferenced only under this flag, so WillDropTo must answer true only
  // for a filled one.
  const bool dropping = WillDropTo(request.runAs);
  if (dropping) {
    drop.uid = static_cast<uid_t>(request.runAs->uid);
    drop.gid = static_cast<gid_t>(request.runAs->gid);
    for (const auto g : request.runAs->groups) drop.groups.push_back(static_cast<gid_t>(g));
    for (const auto& [key, value] : UserEnvironment(*request.runAs)) {
      if (value) {
        g_app_launch_context_setenv(context.get(), key.c_str(), value->c_str());
      } else {
        // An entry without a value is removed from the child's environment, which differs from
        // setting it to an empty text.
        g_app_launch_context_unsetenv(context.get(), key.c_str());
      }
    }
  }
  // A one-element list on the stack, with no neighbours. It borrows the text of uri, which
  // outlives the launch call, so nothing here is freed.
  GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
  std::vector<GPid> pids;
  GError* rawError = nullptr;
  // Without the flag GLib takes care of the child itself, and this process would have no child of
  // its own to wait for.
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH |
                                              (request.wait ? G_SPAWN_DO_NOT_REAP_CHILD : 0));
  const bool ok = g_desktop_app_info_launch_uris_as_manager(
      desktop.get(), &uris, context.get(), flags, dropping ? DropInChild : nullptr,
      dropping ? &drop : nullptr, CollectPid, &pids, &rawError);
  std::unique_ptr<GError, ErrorFree> error(rawError);
  if (!ok) {
    if (error && error->domain == G_SPAWN_ERROR && error->code == G_SPAWN_ERROR_NOENT) {
      return OpenError::NotFound;
    }
    if (error && error->domain == G_SPAWN_ERROR && error->code == G_SPAWN_ERROR_ACCES) {
      return OpenError::Denied;
    }
    return OpenError::Failed;
  }
  if (!request.wait) return OpenError::None;
  // The launch succeeded but no pid was reported, so the requested wait is impossible and the call
  // counts as failed.
  if (pids.empty()) return OpenError::Failed;
  for (const GPid pid : pids) ChildWatch(pid).ExitCode();
  return OpenError::None;
}

OpenError OpenUri(const OpenRequest& request, const std::string& uri, const char* scheme) {
  GObjectPtr<GAppInfo> app(g_app_info_get_default_for_uri_scheme(scheme));
  if (!app) return OpenError::NoAssociation;
  return LaunchWithApp(request, app.get(), uri);
}

OpenError OpenPath(const OpenRequest& request, std::string path) {
  const std::string folder = WideToAnsi(request.folder);
  if (!path.empty() && path.front() != '/') {
    const std::string base = folder.empty() ? "." : folder;
    const std::string local = base + "/" + path;
    struct stat st {};
    // With folder "/opt/app", the name "tool" is tried as "/opt/app/tool" first and on PATH only
    // if that is missing. A path with a slash, such as "bin/tool", never goes to PATH: it is
    // joined to the folder even when missing, and the check below then reports the error.
    if (stat(local.c_str(), &st) == 0 || path.find('/') != std::string::npos) {
      path = local;
    } else if (auto onPath = FindOnPath(path)) {
      path = *onPath;
    } else {
      return OpenError::NotFound;
    }
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return FromErrno(errno);
  // Folders carry execute bits too, so the test for a regular file keeps them from being run. One
  // execute bit of the three is enough here; whether this user may run the file shows when it is
  // started. Since stat follows links, a link to a program counts as a program.
  if (S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
    return RunProgram(request, path);
  }
  GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
  GObjectPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                               G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  // The type text belongs to info, which therefore has to stay alive until the application has
  // been looked up.
  const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
  if (!type) return OpenError::Failed;
  // FALSE also admits applications that accept only file names and not URIs.
  GObjectPtr<GAppInfo> app(g_app_info_get_default_for_type(type, FALSE));
  if (!app) return OpenError::NoAssociation;
  // The URI is absolute even for a path such as "./notes.txt", so the application finds the file
  // whatever its own working folder is.
  GCharPtr uri(g_file_get_uri(file.get()));
  return LaunchWithApp(request, app.get(), uri.get());
}

}  // namespace

OpenError ShellOpen(const OpenRequest& request) {
  try {
    const std::string file = WideToAnsi(request.file);
    if (file.empty()) return OpenError::NotFound;
    GCharPtr scheme(g_uri_parse_scheme(file.c_str()));
    // A plain path has no scheme and falls through to OpenPath. Letter case is ignored, so "FILE:"
    // is treated as a local file too.
    if (scheme && g_ascii_strcasecmp(scheme.get(), "file") != 0) {
      return OpenUri(request, file, scheme.get());
    }
    if (scheme) {
      // Percent escapes are decoded here, so "%20" becomes a space. A file URI that cannot be
      // turned into a local path gives null and is reported as not found.
      GCharPtr path(g_filename_from_uri(file.c_str(), nullptr, nullptr));
      if (!path) return OpenError::NotFound;
      return OpenPath(request, path.get());
    }
    return OpenPath(request, file);
  } catch (...) {
    return OpenError::Failed;
  }
}

}  // namespace process_detail

}  // namespace orvex::util
