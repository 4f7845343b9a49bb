#pragma once
// An application on the in-memory desktop, with the test's thread as its main thread, its operations log
// in a scratch folder, and subsystem entries that record what the core asked of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/app.h"
#include "core/ops_log.h"
#include "core/tray_menu.h"
#include "platform/fake/fake_platform.h"
#include "support/service_doubles.h"
#include "support/test_env.h"

namespace tovenix::core::testing {

// What the subsystem entries were asked to do.
struct Calls {
  std::mutex mutex;
  std::vector<std::string> hints;
  std::vector<capture::Notice> notices;
  std::vector<std::string> actions;

  void add(std::string action) {
    std::lock_guard lock(mutex);
    actions.push_back(std::move(action));
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return actions;
  }
};

class AppFixture : public ::testing::Test {
 protected:
  AppFixture() : desktop_(temp_.path()) {
    env_.set("TOVENIX_OPS_LOG", "on");
    env_.unset("LOCALAPPDATA");
    desktop_.folders->paths.executable_dir = temp_.path();
    configure_ops_log(ops_log_places(*desktop_.folders));
    app_.main_thread_id.set(std::this_thread::get_id());
    tovenix::testing::install_service_doubles(app_, services_);
  }
  ~AppFixture() override {
    stop_tray_icon_refresher();
    configure_ops_log({});
  }

  // Hints and notices are recorded instead of shown.
  void record_hints_and_notices() {
    services_.show_hint = [this](App&, std::string message) {
      std::lock_guard lock(calls_.mutex);
      calls_.hints.push_back(std::move(message));
    };
    services_.show_notice = [this](App&, capture::Notice notice) {
      std::lock_guard lock(calls_.mutex);
      calls_.notices.push_back(std::move(notice));
    };
  }

  // The log's lines without their time stamp: {"event":...}.
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    std::ifstream in(temp_.path() / "ops.jsonl");
    for (std::string line; std::getline(in, line);) {
      const std::size_t event = line.find("\"event\":");
      lines.push_back(event == std::string::npos ? line : "{" + line.substr(event));
    }
    return lines;
  }
  // The lines that contain `needle`.
  std::vector<std::string> log_with(std::string_view needle) const {
    std::vector<std::string> found;
    for (const std::string& line : log()) {
      if (line.find(needle) != std::string::npos) found.push_back(line);
    }
    return found;
  }

  tovenix::testing::ScopedEnv env_;
  tovenix::testing::TempDir temp_;
  platform::fake::FakeDesktop desktop_;
  TaskRuntime tasks_;
  tovenix::testing::ServiceDoubles services_;
  App app_{desktop_.platform, tasks_};
  Calls calls_;
};

}  // namespace tovenix::core::testing
