#pragma once
// What the web-view shell's suites share: a small page, the GTK backend's set-up and a pump that
// drives GLib until a condition holds.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/test_desktop.h"
#include "platform/fake/fake_platform.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/gtk_session.h"
#include "platform/linux/gtk_webview_shell.h"
#include "platform/linux/gtk_window_backdrop.h"
#include "support/test_env.h"

namespace tovenix::platform::testing {

// Serves one document for every request, as a page protocol without files of its own would.
class OnePage final : public PageAssets {
 public:
  explicit OnePage(std::string html) : html_(std::move(html)) {}
  std::optional<PageAsset> serve(std::string_view) const override { return PageAsset{html_, "text/html"}; }

 private:
  std::string html_;
};

// Why the GTK backend cannot run here, or empty when it can.
inline std::string gtk_unavailable() {
  if (!tovenix::testing::in_test_desktop()) {
    return "needs an X display: runs under scripts/desktop (ctest -L e2e, test platform_tests_desktop)";
  }
  if (!linux::ensure_gtk()) return "GTK cannot open the display";
  return {};
}

// Runs the main loop (which GTK's events share) until `done` holds or `limit` passes; whether it held.
// The answer is the one seen when the loop was told to stop: the same loop iteration may still hand out
// later events (a window manager placing a window anew), and those belong to the next check.
inline bool pump_until(MainLoop& loop, const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool held = false;
  std::function<void()> check = [&] {
    held = done();
    if (held || std::chrono::steady_clock::now() > deadline) {
      loop.quit(0);
    } else {
      (void)loop.post_after(std::chrono::milliseconds(2), check);
    }
  };
  (void)loop.post(check);
  loop.run();
  return held;
}

// The GTK shell with the services it is built on (a GLib main loop and folders in a scratch folder),
// and the backdrop service over its windows.
// What a shell needs to start in a test: its own data folder and a blank page.
inline ShellSetup blank_page_setup() {
  ShellSetup setup;
  setup.data_folder_name = "com.tovenix.test";
  setup.assets = std::make_shared<OnePage>("<!doctype html><title>t</title><body></body>");
  return setup;
}

// Names the cases of a suite typed over backends by each backend's `kName` ("Fake", "Gtk").
struct BackendNames {
  template <class T>
  static std::string GetName(int) {
    return T::kName;
  }
};

struct GtkShellParts {
  tovenix::testing::TempDir dir;
  linux::GlibMainLoop loop;
  fake::FakeFolders folders;
  std::unique_ptr<linux::GtkWebviewShell> shell;
  std::unique_ptr<linux::GtkWindowBackdrop> backdrop;

  GtkShellParts() {
    folders.paths.local_app_data = dir.path() / "data";
    folders.paths.temp_root = dir.path() / "tmp";
    shell = std::make_unique<linux::GtkWebviewShell>(loop, folders);
    backdrop = std::make_unique<linux::GtkWindowBackdrop>(loop, *shell);
  }
  ~GtkShellParts() {
    backdrop.reset();  // before the shell it watches
    shell.reset();
    // Let WebKit finish tearing the views down before the next test makes its own.
    pump_until(
        loop, [] { return false; }, std::chrono::milliseconds(50));
  }
};

}  // namespace tovenix::platform::testing
