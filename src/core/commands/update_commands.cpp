#include <string>

#include "core/app.h"
#include "core/command_table.h"
#include "core/commands/dispatcher_commands.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "core/ops_sanitizer.h"

namespace tovenix::core {

Result<Reply> set_auto_check_updates(CommandContext& ctx, bool enabled) {
  App& app = ctx.app;
  AppData& data = app.data;
  if (!app.settings->built()) return fail(not_available_error("set_auto_check_updates"));

  // The bindings are copied and their lock released before the prefs lock is taken.
  const ShortcutSet shortcuts = clone_shortcut_set(data.core.shortcuts.get());
  auto prefs = data.core.prefs.lock();
  Prefs next = *prefs;
  next.auto_check_updates = enabled;
  if (auto saved = save_prefs(next.config_path, next); !saved) {
    prefs->save_problem = saved.error();
    write_ops_event("update", OpsFields().text("action", "auto").flag("ok", false).text("error", saved.error()));
    return fail(saved.error());
  }
  next.save_problem.reset();
  *prefs = std::move(next);
  data.settings.update_times.lock()->auto_checks_on = enabled;
  write_ops_event("update", OpsFields().text("action", "auto").flag("ok", true).flag("value", enabled));
  return Reply::json(app.settings->settings_view(*prefs, shortcuts, data.settings.update_status.get()));
}

Result<Reply> confirm_update_download(CommandContext& ctx) {
  App& app = ctx.app;
  AppData& data = app.data;
  settings::SettingsService& s = *app.settings;
  if (!s.built()) return fail(not_available_error("confirm_update_download"));
  auto current_panel = [&] { return Reply::json(s.update_panel_json(data.settings.update_panel.get())); };

  // Test and set in one step: two quick calls start at most one download.
  if (data.settings.download_running.exchange(true)) return current_panel();
  std::optional<std::string> version = s.offered_update_version(data.settings.update_panel.get(), data.settings.update_status.get());
  if (!version) {
    data.settings.download_running.store(false);
    return current_panel();
  }
  const std::uint64_t generation = data.settings.download_generation.fetch_add(1) + 1;

  auto give_up = [&] {
    data.settings.download_running.store(false);
    settings::UpdatePanel failed = s.failed_update_panel(kNoConnectionReason);
    s.set_update_panel(failed);
    return Reply::json(s.update_panel_json(failed));
  };
  std::optional<std::string> manifest_url = s.update_manifest_url();
  if (!manifest_url) return give_up();
  std::optional<settings::PendingUpdate> pending;
  {
    auto held = data.settings.pending_update.lock();
    if (*held && s.pending_update_version(**held) == *version) pending = **held;
  }
  if (!pending) return give_up();

  settings::UpdatePanel downloading = s.downloading_update_panel(*version);
  s.set_update_panel(downloading);
  settings::DownloadJob job = s.start_update_download(std::move(*pending), *version, *manifest_url, generation);
  {
    // A handle stored earlier is let go; its task is not cancelled. A download that has already ended
    // (it clears the running flag under this lock) leaves no handle behind.
    auto slot = data.settings.download_job.lock();
    if (data.settings.download_running.load() && data.settings.download_generation.load() == generation) {
      *slot = std::move(job);
    }
  }
  return Reply::json(s.update_panel_json(downloading));
}

}  // namespace tovenix::core
