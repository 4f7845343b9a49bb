#pragma once
// The settings subsystem installed on the in-memory desktop, with its operations log in a scratch
// folder and settings.conf beside it.

#include <fstream>
#include <string>
#include <vector>

#include "core/dispatch_support.h"
#include "core/ops_log.h"
#include "core/shortcuts.h"
#include "settings/install.h"
#include "settings/update_service.h"

namespace tovenix::settings::testing {

class SettingsFixture : public core::testing::DispatchTest {
 protected:
  explicit SettingsFixture(UpdateConfig config = {}) {
    env_.set("TOVENIX_OPS_LOG", "on");
    desktop_.folders->paths.executable_dir = temp_.path();
    core::configure_ops_log(core::ops_log_places(*desktop_.folders));
    EXPECT_TRUE(desktop_.shell->start({}));
    app_.app_version_text.set("0.3.0");
    app_.data.core.prefs.lock()->config_path = conf();
    service_ = &install(app_, registry_, std::move(config));
  }
  ~SettingsFixture() override { core::configure_ops_log({}); }

  std::filesystem::path conf() const { return temp_.path() / "settings.conf"; }
  // settings.conf cannot be written: a file stands where its folder should be.
  void break_saves() {
    std::ofstream(temp_.path() / "blocked") << "x";
    app_.data.core.prefs.lock()->config_path = temp_.path() / "blocked" / "settings.conf";
  }
  // Registers the live bindings as start-up does.
  void register_live() { ASSERT_TRUE(core::register_shortcuts(app_, {}, app_.data.core.shortcuts.get())); }

  std::vector<std::string> log_with(std::string_view needle) const {
    std::vector<std::string> found;
    std::ifstream in(temp_.path() / "ops.jsonl");
    for (std::string line; std::getline(in, line);) {
      const std::size_t event = line.find("\"event\":");
      if (event != std::string::npos && line.find(needle) != std::string::npos) found.push_back("{" + line.substr(event));
    }
    return found;
  }

  tovenix::testing::ScopedEnv env_;
  UpdateService* service_ = nullptr;
};

inline bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace tovenix::settings::testing
