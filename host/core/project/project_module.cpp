/*
 * Keeps three process-wide pieces, each behind its own mutex: the table of module factories, the
 * copy-data transport and the one running module. The first request for the module looks up its
 * class by name, builds it and starts it, so the class must be registered before then. A
 * notification needs both a window and a transport to be set, and reports failure as false with a
 * debug line.
 */
#include "host/core/project/project_module.h"

#include <strings.h>

#include <map>
#include <mutex>

#include "host/core/log/log.h"
#include "host/core/text/locale_charset.h"

namespace orvex {
namespace {

struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    // A string_view need not end in a zero byte, so the comparison is bounded by the shorter
    // length. When that part matches, the shorter name sorts first: "Orvex" comes before "ORVEXA".
    const int c = strncasecmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return c != 0 ? c < 0 : a.size() < b.size();
  }
};

std::mutex gRegistryMutex;
std::map<std::string, ProjectModuleFactory, CaseInsensitiveLess> gRegistry;

std::mutex gSenderMutex;
CopyDataSender gSender;

std::mutex gInstanceMutex;
std::unique_ptr<TProjectModule> gInstance;

constexpr std::string_view kModuleClassName = "TOrvexModule";

}  // namespace

void TProjectModule::SetMainViewWindow(unsigned long nativeWindow) {
  FMainViewWindow = nativeWindow;
}

bool TProjectModule::NotifyHost(uint32_t tag, std::string_view notifyData) {
  if (FMainViewWindow == 0) {
    OutputDebugError("NotifyHost Invalid HostWnd.");
    return false;
  }
  CopyDataSender sender;
  {
    std::lock_guard lock(gSenderMutex);
    // Copied so that the lock is not held while the send waits for its receiver.
    sender = gSender;
  }
  if (!sender) {
    OutputDebugError("NotifyHost failed : no copy-data transport.");
    return false;
  }
  CopyDataSendResult result;
  try {
    // The conversion sits inside the try as well, so an exception from it also ends as false.
    result = sender(FMainViewWindow, tag, ToLocaleCharset(notifyData));
  } catch (const std::exception& e) {
    OutputDebugErrorEx("NotifyHost failed", e);
    return false;
  }
  if (result == CopyDataSendResult::AccessDenied) {
    OutputDebugError("NotifyHost failed : [ERROR_ACCESS_DENIED]");
    return false;
  }
  return true;
}

bool TProjectModule::Start(std::string_view) {
  FStopped = false;
  return true;
}

void TProjectModule::ShutDown() { FStopped = true; }

std::unique_ptr<TProjectModule> TProjectModule::CreateInstance(std::string_view projectName) {
  ProjectModuleFactory factory;
  {
    std::lock_guard lock(gRegistryMutex);
    const auto found = gRegistry.find(projectName);
    if (found == gRegistry.end()) {
      return nullptr;
    }
    // Copied out so the factory runs without the lock and may itself use the registry.
    factory = found->second;
  }
  return factory();
}

void RegisterProjectModuleClass(std::string_view className, ProjectModuleFactory factory) {
  std::lock_guard lock(gRegistryMutex);
  gRegistry.insert_or_assign(std::string(className), std::move(factory));
}

void UnregisterProjectModuleClass(std::string_view className) {
  std::lock_guard lock(gRegistryMutex);
  if (const auto found = gRegistry.find(className); found != gRegistry.end()) {
    gRegistry.erase(found);
  }
}

TProjectModule* GetProjectModule() {
  // Held through creation and Start, so two first callers cannot build two modules. The mutex is
  // not recursive: neither a factory nor Start may call GetProjectModule.
  std::lock_guard lock(gInstanceMutex);
  if (gInstance) {
    return gInstance.get();
  }
  auto module = TProjectModule::CreateInstance(kModuleClassName);
  if (!module) {
    OutputDebugError("Can not create ProjectModule.");
    return nullptr;
  }
  if (!module->Start("")) {
    OutputDebugError("__ProjectModule.Start FAILED!");
    return nullptr;
  }
  gInstance = std::move(module);
  return gInstance.get();
}

void SetCopyDataSender(CopyDataSender sender) {
  std::lock_guard lock(gSenderMutex);
  gSender = std::move(sender);
}

}  // namespace orvex
