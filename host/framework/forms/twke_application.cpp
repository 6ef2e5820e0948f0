#include "host/framework/forms/twke_application.h"

#include <glib.h>

#include <algorithm>
#include <exception>

#include "host/core/log/log.h"
#include "host/core/package/package_table.h"
#include "host/framework/forms/twke_form.h"
#include "host/framework/x11/time_change_watcher.h"

namespace orvex {

TwkeApplication& TwkeApplication::Instance() {
  static TwkeApplication instance;
  return instance;
}

TwkeApplication::TwkeApplication() : FVFSFiles(std::make_unique<PackageTable>()) {}

TwkeApplication::~TwkeApplication() = default;

PackageTable& TwkeApplication::Packages() { return *FVFSFiles; }

TwkeForm* TwkeApplication::MainForm() const {
  if (FMainForm == nullptr) return nullptr;
  return std::find(FForms.begin(), FForms.end(), FMainForm) != FForms.end() ? FMainForm : nullptr;
}

TwkeForm* TwkeApplication::FindWnd(unsigned long window) const {
  for (TwkeForm* form : FForms)
    if (form->Handle() == window) return form;
  return nullptr;
}

TwkeForm* TwkeApplication::FindByPageId(uint64_t pageId) const {
  for (TwkeForm* form : FForms)
    if (form->WebView() != nullptr && form->PageId() == pageId) return form;
  return nullptr;
}

void TwkeApplication::EnumForms(const TEnumFormsCallback& callback) {
  const size_t count = FForms.size();
  for (size_t i = 0; i < count && i < FForms.size(); ++i)
    if (!callback(*this, FForms[i])) break;
}

void TwkeApplication::AddForm(TwkeForm* form) {
  // Whatever may throw comes before the form is listed: a form whose
  // registration failed is no form of the application.
  if (!FTimeChangeWatcher) {
    // One watcher for the process: a clock change is announced to every
    // window, as the system announces it to every top-level window.
    FTimeChangeWatcher = std::make_unique<x11::TimeChangeWatcher>([this] { NotifyTimeChanged(); });
  }
  FForms.push_back(form);
  FTerminated = false;
  if (FForms.size() == 1) {
    FMainForm = form;
    form->SetMainForm();
  }
}

void TwkeApplication::RemoveForm(TwkeForm* form) {
  const auto it = std::find(FForms.begin(), FForms.end(), form);
  if (it == FForms.end()) return;
  FForms.erase(it);
  if (form == FMainForm) Terminate();
}

// The system tells a clock change to top-level windows; a CONTROL view is a
// child of its parent's window and hears nothing.
void TwkeApplication::NotifyTimeChanged() {
  EnumForms([](TwkeApplication&, TwkeForm* form) {
    if (!form->IsTopLevel()) return true;
    try {
      form->OnSystemTimeChanged();
    } catch (const std::exception& e) {
      OutputDebugErrorEx("OnSystemTimeChanged", e);
    }
    return true;
  });
}

void TwkeApplication::Run() {
  FTerminated = false;
  // The flag is looked at after every dispatched event, so closing the main
  // window or Quit ends the loop as soon as the handler that did it returns.
  while (!FTerminated) g_main_context_iteration(nullptr, TRUE);
}

void TwkeApplication::Terminate() {
  FTerminated = true;
  g_main_context_wakeup(nullptr);
}

}  // namespace orvex
