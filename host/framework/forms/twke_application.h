#pragma once
// The host's single application object: the package table, the ordered list of
// open windows, the main window and the quit flag the main loop watches.
// Everything here runs on the main loop's thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orvex {

class PackageTable;
class TwkeForm;
namespace bridge {
class ScriptRunner;
}
namespace x11 {
class TimeChangeWatcher;
}

class TwkeApplication {
 public:
  // true continues the enumeration, false stops it.
  using TEnumFormsCallback = std::function<bool(TwkeApplication& app, TwkeForm* form)>;

  static TwkeApplication& Instance();

  TwkeApplication(const TwkeApplication&) = delete;
  TwkeApplication& operator=(const TwkeApplication&) = delete;

  // The first listed window whose X11 window id is `window`, or none.
  TwkeForm* FindWnd(unsigned long window) const;
  // The listed window whose web view has this page id, or none.
  TwkeForm* FindByPageId(uint64_t pageId) const;
  // The first window ever added, while it is open; none once it is gone (the
  // original kept a stale reference, which nothing may safely use).
  TwkeForm* MainForm() const;
  int GetFormsCount() const { return static_cast<int>(FForms.size()); }
  int FormsCount() const { return GetFormsCount(); }
  // The window count is taken once, so a callback that opens or closes
  // windows cannot make the walk run past the list.
  void EnumForms(const TEnumFormsCallback& callback);

  // Called by the windows themselves.
  void AddForm(TwkeForm* form);
  void RemoveForm(TwkeForm* form);

  PackageTable& Packages();

  // Where windows send script for their pages so that it stays in order with
  // the pages' bridge calls; none means the view runs it directly.
  void SetScriptRunner(bridge::ScriptRunner* runner) { FScriptRunner = runner; }
  bridge::ScriptRunner* ScriptRunner() const { return FScriptRunner; }

  // Runs the main loop until the quit flag is raised.
  void Run();
  // Raises the quit flag; the loop ends once the current event is handled.
  void Terminate();
  bool Terminated() const { return FTerminated; }

 private:
  TwkeApplication();
  ~TwkeApplication();
  void NotifyTimeChanged();

  std::unique_ptr<PackageTable> FVFSFiles;
  bool FTerminated = false;
  TwkeForm* FMainForm = nullptr;
  std::vector<TwkeForm*> FForms;
  std::unique_ptr<x11::TimeChangeWatcher> FTimeChangeWatcher;
  bridge::ScriptRunner* FScriptRunner = nullptr;
};

}  // namespace orvex
