#include "settings/install.h"

#include <memory>
#include <string_view>

#include "base/panic.h"
#include "base/thread.h"
#include "settings/settings_commands.h"
#include "settings/settings_window.h"
#include "settings/shortcut_commands.h"
#include "settings/update_service.h"

namespace tovenix::settings {

Status add_update_panel_commands(core::CommandRegistry& registry, UpdateService& service);
Status add_update_install_command(core::CommandRegistry& registry, UpdateService& service);

namespace {

// Build settings (src/settings/CMakeLists.txt); the key is the compiled-in configuration's.
constexpr std::string_view kUpdateHost = TOVENIX_UPDATE_HOST;
constexpr std::string_view kUpdatePublicKey = TOVENIX_UPDATE_PUBLIC_KEY;

// What the core asks of this subsystem, answered by the settings window and the update service.
class SettingsSubsystem final : public SettingsService {
 public:
  SettingsSubsystem(core::App& app, UpdateService& update) : app_(app), update_(update) {}

  bool built() const override { return true; }
  void start_settings_window_worker() override {
    spawn_detached([&app = app_] { show_settings_window(app); });
  }
  void start_update_checker() override {
    spawn_detached([&update = update_] { update.run_checker(); });
  }
  std::optional<std::string> update_manifest_url() override {
    auto source = update_.source();
    if (!source) return std::nullopt;
    return source->manifest_url;
  }
  std::string update_host_name() override { return update_.config().host; }
  void language_changed() override { retitle_language_windows(app_); }
  std::string settings_view(const core::Prefs& prefs, const core::ShortcutSet& live, const UpdateStatus& status) override {
    return build_settings_view(app_, prefs, live, status);
  }
  std::string update_panel_json(const std::optional<UpdatePanel>& panel) override {
    return settings::update_panel_json(panel);
  }
  void set_update_panel(std::optional<UpdatePanel> panel) override { update_.set_panel(std::move(panel)); }
  std::optional<std::string> offered_update_version(const std::optional<UpdatePanel>& panel,
                                                    const UpdateStatus& status) override {
    if (panel && panel->kind == UpdatePanelKind::Download) return panel->text;
    if (status.kind == UpdateStatusKind::Available) return status.text;
    return std::nullopt;
  }
  std::string pending_update_version(const PendingUpdate& pending) override { return pending.version; }
  UpdatePanel downloading_update_panel(std::string version) override {
    return UpdatePanel{UpdatePanelKind::Downloading, std::move(version), 0};
  }
  UpdatePanel failed_update_panel(std::string reason) override {
    return UpdatePanel{UpdatePanelKind::Failed, std::move(reason), 0};
  }
  DownloadJob start_update_download(PendingUpdate pending, std::string, std::string, std::uint64_t generation) override {
    DownloadJob job{std::make_shared<std::atomic<bool>>(false)};
    app_.tasks.spawn_blocking([&update = update_, pending = std::move(pending), generation, cancelled = job.cancelled]() mutable {
      update.run_download(std::move(pending), generation, std::move(cancelled));
    });
    return job;
  }

 private:
  core::App& app_;
  UpdateService& update_;
};

void must_add(std::string_view what, Status added) {
  if (!added) panic(std::string(what) + " do not match the command table: " + added.error());
}

}  // namespace

UpdateConfig built_update_config() { return UpdateConfig{std::string(kUpdateHost), std::string(kUpdatePublicKey)}; }

UpdateService& install(core::App& app, core::CommandRegistry& registry, UpdateConfig config) {
  auto& service = *new UpdateService(app, std::move(config));  // lives as long as the process
  must_add("the settings commands", add_settings_commands(registry));
  must_add("the shortcut commands", add_shortcut_commands(registry));
  must_add("the settings window's commands", add_settings_window_commands(registry));
  must_add("the update panel's commands", add_update_panel_commands(registry, service));
  must_add("the update install command", add_update_install_command(registry, service));
  app.settings = std::make_unique<SettingsSubsystem>(app, service);
  return service;
}

}  // namespace tovenix::settings
