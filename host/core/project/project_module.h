#pragma once
// The product-specific part of the host. The framework knows only this
// abstract class; one concrete subclass per product is registered by class
// name at start-up and created by that name on first use.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orvex {

class TProjectModule {
 public:
  TProjectModule() = default;
  virtual ~TProjectModule() = default;
  TProjectModule(const TProjectModule&) = delete;
  TProjectModule& operator=(const TProjectModule&) = delete;

  // The package password; needs no instance state.
  virtual std::string GetAppPackageKey() const = 0;
  // The main browser window as its X11 window id; 0 for none.
  virtual void SetMainViewWindow(unsigned long nativeWindow);
  // Sends tagged text (converted to the locale's character set) to the main
  // view window as a copy-data message and waits for it to be taken.
  virtual bool NotifyHost(uint32_t tag, std::string_view notifyData);
  // A function called by pages through the bridge's project calls; the
  // function name compares without regard to case.
  virtual std::string Execute(std::string_view functionName, std::string_view params) = 0;
  virtual bool Start(std::string_view params);
  virtual void ShutDown();
  // Channel data (copy-data tag 2) that reached the main window.
  virtual void ProcessChannelData(std::string_view data) = 0;

  unsigned long MainViewWindow() const { return FMainViewWindow; }
  bool Stopped() const { return FStopped; }

  // An instance of the class registered under that name (any case), or none.
  static std::unique_ptr<TProjectModule> CreateInstance(std::string_view projectName);

 protected:
  unsigned long FMainViewWindow = 0;
  bool FStopped = false;
};

using ProjectModuleFactory = std::function<std::unique_ptr<TProjectModule>()>;

// Registers a class by name; registering a name again replaces the earlier
// class.
void RegisterProjectModuleClass(std::string_view className, ProjectModuleFactory factory);
void UnregisterProjectModuleClass(std::string_view className);

template <class T>
void RegisterProjectModuleClass(std::string_view className) {
  RegisterProjectModuleClass(className, [] { return std::unique_ptr<TProjectModule>(new T()); });
}

// The process-wide module: created as "TOrvexModule" and started on first
// use; none (with a debug error line) when the class is not registered or
// refuses to start. A refused module is not kept, so a later call tries
// again.
TProjectModule* GetProjectModule();

// The copy-data transport NotifyHost uses. The platform layer installs the
// real one at start-up.
enum class CopyDataSendResult { Sent, AccessDenied /* window gone or refused */ };
using CopyDataSender =
    std::function<CopyDataSendResult(unsigned long window, uint32_t tag, std::string_view bytes)>;
void SetCopyDataSender(CopyDataSender sender);

}  // namespace orvex
