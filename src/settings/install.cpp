/*
 * Connects the settings window and the update service to the core. install() creates the update
 * service first, because the update commands and the subsystem object are both given it, then
 * registers three groups of commands and puts a SettingsSubsystem into App::settings. Calls made
 * through that object reach the window, the service or the shared update state.
 */
#include "settings/install.h"

#include <memory>
#include <string_view>

#include "base/panic.h"
#include "base/thread.h"
#include "settings/settings_commands.h"
#include "settings/settings_window.h"
#include "settings/shortcut_commands.h"
#include "settings/update_commands.h"
#include "settings/update_service.h"

namespace tovenix::settings {

namespace {

// Build settings (src/settings/CMakeLists.txt); the key is the compiled-in configuration's.
constexpr std::string_view kUpdateHost = TOVENIX_UPDATE_HOST;
constexpr std::string_view kUpdatePublicKey = TOVENIX_UPDATE_PUBLIC_KEY;

// What the core asks of this subsystem, answered by the settings window and the update service.
class SettingsSubsystem final : public SettingsService {
 public:
  SettingsSubsystem(core::App& app, UpdateService& update) : app_(app), update_(update) {}

  bool built() const override { return true; }
  void open_settings_window() override { settings::open_settings_window(app_); }
  void start_update_checker() override {
    // The thread captures a reference to the service and not `this`, so it does not depend on this
    // object. The service is never deleted, which a detached thread needs.
    spawn_detached([&update = update_] { update.run_checker(); });
  }
  std::optional<std::string> update_manifest_url() override {
    auto source = update_.source();
    if (!source) return std::nullopt;
    return source->manifest_url;
  }
  std::string update_host_name() override { return update_.config().host; }
  void prepare_update_state(bool auto_checks_on, bool configured) override {
    // Each lock is a temporary that ends with its statement, so the two are never held together.
    app_.data.settings.update_times.lock()->auto_checks_on = auto_checks_on;
    app_.data.settings.update_status.lock()->kind = configured ? UpdateStatusKind::Idle : UpdateStatusKind::NotConfigured;
  }
  void language_changed() override { retitle_language_windows(app_); }

 private:
  core::App& app_;
  UpdateService& update_;
};

// A failed registration ends the start-up in a panic; `what` is a plural phrase because it opens
// the message.
void must_add(std::string_view what, Status added) {
  if (!added) panic(std::string(what) + " do not match the command table: " + added.error());
}

}  // namespace

UpdateConfig built_update_config() { return UpdateConfig{std::string(kUpdateHost), std::string(kUpdatePublicKey)}; }

UpdateService& install(core::App& app, core::CommandRegistry& registry, UpdateConfig config) {
  auto& service = *new UpdateService(app, std::move(config));  // lives as long as the process
  must_add("the settings commands", add_settings_commands(registry));
  must_add("the shortcut commands", add_shortcut_commands(registry));
  must_add("the update commands", add_update_commands(registry, service));
  app.settings = std::make_unique<SettingsSubsystem>(app, service);
  return service;
}

}  // namespace tovenix::settings
