#include "settings/install.h"

#include <cstdlib>

#include "base/thread.h"
#include "core/ops_log.h"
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

void fill_core_entries(core::App& app, UpdateService& service) {
  core::SubsystemServices& s = app.services;
  s.show_settings_window = [](core::App& a) { show_settings_window(a); };
  s.build_update_manifest_url = [&service]() -> std::optional<std::string> {
    auto source = service.source();
    if (!source) return std::nullopt;
    return source->manifest_url;
  };
  s.run_update_checker = [&service](core::App&) { service.run_checker(); };
  s.update_host_name = [&service] { return service.config().host; };
  s.build_settings_view = [](core::App& a, const core::Prefs& prefs, const core::ShortcutSet& live,
                             const UpdateStatus& status) { return build_settings_view(a, prefs, live, status); };
  s.respond_update_panel = [](const std::optional<UpdatePanel>& panel) { return update_panel_json(panel); };
  s.set_update_panel = [&service](core::App&, std::optional<UpdatePanel> panel) { service.set_panel(std::move(panel)); };
  s.offered_update_version = [](const std::optional<UpdatePanel>& panel,
                                const UpdateStatus& status) -> std::optional<std::string> {
    if (panel && panel->kind == UpdatePanelKind::Download) return panel->text;
    if (status.kind == UpdateStatusKind::Available) return status.text;
    return std::nullopt;
  };
  s.pending_update_version = [](const PendingUpdate& pending) { return pending.version; };
  s.downloading_update_panel = [](std::string version) {
    return UpdatePanel{UpdatePanelKind::Downloading, std::move(version), 0};
  };
  s.failed_update_panel = [](std::string reason) { return UpdatePanel{UpdatePanelKind::Failed, std::move(reason), 0}; };
  s.start_update_download = [&service](core::App& a, PendingUpdate pending, std::string, std::string,
                                       std::uint64_t generation) {
    DownloadJob job{std::make_shared<std::atomic<bool>>(false)};
    a.tasks.spawn_blocking([&service, pending = std::move(pending), generation, cancelled = job.cancelled]() mutable {
      service.run_download(std::move(pending), generation, std::move(cancelled));
    });
    return job;
  };
}

}  // namespace

UpdateConfig built_update_config() { return UpdateConfig{std::string(kUpdateHost), std::string(kUpdatePublicKey)}; }

UpdateService& install(core::App& app, core::CommandRegistry& registry, UpdateConfig config) {
  auto& service = *new UpdateService(app, std::move(config));  // lives as long as the process
  for (Status added : {add_settings_commands(registry), add_shortcut_commands(registry),
                       add_settings_window_commands(registry), add_update_panel_commands(registry, service),
                       add_update_install_command(registry, service)}) {
    if (!added) {
      core::write_ops_event("settings", R"("action":"install","ok":false)");
      std::abort();
    }
  }
  fill_core_entries(app, service);
  return service;
}

}  // namespace tovenix::settings
