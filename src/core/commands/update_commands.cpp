#include <string>

#include "core/app.h"
#include "core/command_table.h"
#include "core/commands/dispatcher_commands.h"
#include "core/ops_log.h"
#include "core/ops_sanitizer.h"

namespace tovenix::core {
namespace {

bool has_update_download_services(const SubsystemServices& s) {
  return s.build_update_manifest_url && s.respond_update_panel && s.set_update_panel && s.offered_update_version &&
         s.pending_update_version && s.downloading_update_panel && s.failed_update_panel && s.start_update_download;
}

}  // namespace

Result<Reply> set_auto_check_updates(CommandContext& ctx, bool enabled) {
  App& app = ctx.app;
  AppData& data = app.data;
  const auto& build_view = app.services.build_settings_view;
  if (!build_view) return fail(not_available_error("set_auto_check_updates"));

  // The bindings are copied and their lock released before the prefs lock is taken.
  const ShortcutSet shortcuts = clone_shortcut_set(data.shortcuts.get());
  auto prefs = data.prefs.lock();
  Prefs next = *prefs;
  next.auto_check_updates = enabled;
  if (auto saved = save_prefs(next.config_path, next); !saved) {
    prefs->save_problem = saved.error();
    write_ops_event("update", R"("action":"auto","ok":false,"error":)" + quote_json_string(saved.error()));
    return fail(saved.error());
  }
  next.save_problem.reset();
  *prefs = std::move(next);
  data.update_times.lock()->auto_checks_on = enabled;
  write_ops_event("update", std::string(R"("action":"auto","ok":true,"value":)") + (enabled ? "true" : "false"));
  return Reply::json(build_view(app, *prefs, shortcuts, data.update_status.get()));
}

Result<Reply> confirm_update_download(CommandContext& ctx) {
  App& app = ctx.app;
  AppData& data = app.data;
  const SubsystemServices& s = app.services;
  if (!has_update_download_services(s)) return fail(not_available_error("confirm_update_download"));
  auto current_panel = [&] { return Reply::json(s.respond_update_panel(data.update_panel.get())); };

  // Test and set in one step: two quick calls start at most one download.
  if (data.download_running.exchange(true)) return current_panel();
  std::optional<std::string> version = s.offered_update_version(data.update_panel.get(), data.update_status.get());
  if (!version) {
    data.download_running.store(false);
    return current_panel();
  }
  const std::uint64_t generation = data.download_generation.fetch_add(1) + 1;

  auto give_up = [&] {
    data.download_running.store(false);
    settings::UpdatePanel failed = s.failed_update_panel(kNoConnectionReason);
    s.set_update_panel(app, failed);
    return Reply::json(s.respond_update_panel(failed));
  };
  std::optional<std::string> manifest_url = s.build_update_manifest_url();
  if (!manifest_url) return give_up();
  std::optional<settings::PendingUpdate> pending;
  {
    auto held = data.pending_update.lock();
    if (*held && s.pending_update_version(**held) == *version) pending = **held;
  }
  if (!pending) return give_up();

  settings::UpdatePanel downloading = s.downloading_update_panel(*version);
  s.set_update_panel(app, downloading);
  settings::DownloadJob job = s.start_update_download(app, std::move(*pending), *version, *manifest_url, generation);
  // A handle stored earlier is let go; its task is not cancelled.
  *data.download_job.lock() = std::move(job);
  return Reply::json(s.respond_update_panel(downloading));
}

}  // namespace tovenix::core
