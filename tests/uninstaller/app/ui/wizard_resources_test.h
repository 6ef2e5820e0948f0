#pragma once
// Cases on the wizard's real layouts and pictures: GTK on the test's X
// server and the compiled-in resources, installed once per test program.
#include <gtest/gtest.h>

#include "uninstaller/app/ui/resources.h"

namespace orvex::uninstaller {

class WizardResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool ready = gtk_init_check(nullptr, nullptr);
    if (!ready) GTEST_SKIP() << "needs an X display (DISPLAY)";
    static bool installed = false;
    if (!installed) InstallResources();
    installed = true;
  }
};

}  // namespace orvex::uninstaller
