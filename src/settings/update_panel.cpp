#include <nlohmann/json.hpp>

#include "core/event_table.h"
#include "core/ops_log.h"
#include "settings/install_prefix.h"
#include "settings/settings_commands.h"
#include "settings/update_commands.h"
#include "settings/update_service.h"

namespace tovenix::settings {
namespace {

using core::CommandContext;
using core::Reply;
using platform::TransferErrorKind;

Reply panel_reply(const std::optional<UpdatePanel>& panel) { return Reply::json(update_panel_json(panel)); }

std::string_view panel_kind_name(UpdatePanelKind kind) {
  switch (kind) {
    case UpdatePanelKind::Download: return "download";
    case UpdatePanelKind::Downloading: return "downloading";
    case UpdatePanelKind::Install: return "install";
    case UpdatePanelKind::Busy: return "busy";
    case UpdatePanelKind::Failed: return "failed";
  }
  return "failed";
}

// The transfer and both checks of the package; the bytes only when the signature and the SHA-256 match.
Result<std::string> fetch_verified_package(UpdateService& service, const PendingUpdate& pending,
                                           const std::function<void(std::uint8_t)>& progress,
                                           std::shared_ptr<std::atomic<bool>> cancelled) {
  platform::UpdateTransport* transport = service.app().platform.update_transport.get();
  const std::optional<UpdateSource> source = service.source();
  if (!transport || !source) return fail("no update source");
  platform::TransferRequest request;
  request.url = pending.offer.url;
  request.max_bytes = service.config().max_package_bytes;
  request.cancelled = std::move(cancelled);
  request.address_allowed = [host = service.config().host](std::string_view url) {
    return is_trusted_update_url(url, host, kPackagePathPrefix, true);
  };
  std::uint64_t count = 0;
  request.on_chunk = [&](std::uint64_t chunk, std::optional<std::uint64_t> total) {
    if (!total || *total == 0) return;
    count = std::min(count + chunk, *total);
    progress(static_cast<std::uint8_t>(count * 100 / *total));
  };
  auto bytes = transport->get(request);
  if (!bytes) return fail(bytes.error().message);
  progress(100);
  const std::string sha = sha256_hex(*bytes);
  if (!verify_update_signature(source->public_key, pending.offer.signature, pending.offer.version, sha)) {
    return fail("the signature does not match the package and its version");
  }
  if (sha != pending.sha256) return fail("rejected-integrity");
  return std::move(*bytes);
}

// The failed panel of a program that cannot replace itself where it runs, or none where it can. Asked
// before a download is offered and before one starts: up to the package's full size would be fetched
// for an update that no retry could install.
std::optional<UpdatePanel> refuse_where_not_installable(core::App& app) {
  auto prefix = updatable_install_prefix(app);
  if (prefix) return std::nullopt;
  core::write_ops_event("update", core::OpsFields()
                                      .text("action", "download")
                                      .flag("ok", false)
                                      .text("state", "no-prefix")
                                      .text("error", prefix.error().detail));
  return UpdatePanel{UpdatePanelKind::Failed, std::string(prefix.error().reason), 0};
}

// The version a download would fetch: the panel's when it offers a download, else the update status's
// when an update is available.
std::optional<std::string> offered_version(const std::optional<UpdatePanel>& panel, const UpdateStatus& status) {
  if (panel && panel->kind == UpdatePanelKind::Download) return panel->text;
  if (status.kind == UpdateStatusKind::Available) return status.text;
  return std::nullopt;
}

}  // namespace

Result<Reply> update_panel_state(CommandContext& ctx, UpdateService& service) {
  (void)ctx;
  return panel_reply(service.panel());
}

Result<Reply> open_update_panel(CommandContext& ctx, UpdateService& service) {
  const UpdateStatus status = ctx.app.data.settings.update_status.get();
  if (status.kind != UpdateStatusKind::Available) return Reply::null();
  if (auto refused = refuse_where_not_installable(ctx.app)) {
    service.set_panel(refused);
    return panel_reply(refused);
  }
  UpdatePanel panel{UpdatePanelKind::Download, status.text, 0};
  service.set_panel(panel);
  return panel_reply(panel);
}

Result<Reply> cancel_update_download(CommandContext& ctx, UpdateService& service) {
  core::AppData& data = ctx.app.data;
  std::optional<DownloadJob> job;
  bool running = false;
  {
    // Under the handle's lock, as the download's end compares its generation: the two never cross.
    auto slot = data.settings.download_job.lock();
    data.settings.download_generation.fetch_add(1);
    job = std::exchange(*slot, std::nullopt);
    if (job) data.settings.download_running.store(false);
    running = data.settings.download_running.load();
  }
  if (job) {
    if (job->cancelled) job->cancelled->store(true);
    data.settings.downloaded_update.set(std::nullopt);
    core::write_ops_event("update", core::OpsFields().text("action", "download").flag("cancelled", true).flag("wired", true));
    service.set_panel(std::nullopt);
  } else if (!running) {
    service.set_panel(std::nullopt);
  }
  return Reply::null();
}

Result<Reply> dismiss_update_panel(CommandContext& ctx, UpdateService& service) {
  ctx.app.data.settings.downloaded_update.set(std::nullopt);
  service.set_panel(std::nullopt);
  return Reply::null();
}

// Starts downloading the offered update; answers the update panel (never an error of its own).
Result<Reply> confirm_update_download(CommandContext& ctx, UpdateService& service) {
  core::AppData& data = ctx.app.data;
  // Test and set in one step: two quick calls start at most one download.
  if (data.settings.download_running.exchange(true)) return panel_reply(service.panel());
  const std::optional<std::string> version = offered_version(service.panel(), data.settings.update_status.get());
  if (!version) {
    data.settings.download_running.store(false);
    return panel_reply(service.panel());
  }
  const std::uint64_t generation = data.settings.download_generation.fetch_add(1) + 1;

  auto give_up = [&] {
    data.settings.download_running.store(false);
    UpdatePanel failed{UpdatePanelKind::Failed, std::string(kNoConnection), 0};
    service.set_panel(failed);
    return panel_reply(failed);
  };
  if (!service.source()) return give_up();
  std::optional<PendingUpdate> pending;
  {
    auto held = data.settings.pending_update.lock();
    if (*held && (*held)->version == *version) pending = **held;
  }
  if (!pending) return give_up();
  if (auto refused = refuse_where_not_installable(ctx.app)) {
    data.settings.download_running.store(false);
    service.set_panel(refused);
    return panel_reply(refused);
  }

  UpdatePanel downloading{UpdatePanelKind::Downloading, *version, 0};
  service.set_panel(downloading);
  DownloadJob job{std::make_shared<std::atomic<bool>>(false)};
  ctx.app.tasks.spawn_blocking([&service, pending = std::move(*pending), generation, cancelled = job.cancelled]() mutable {
    service.run_download(std::move(pending), generation, std::move(cancelled));
  });
  {
    // A handle stored earlier is let go; its task is not cancelled. A download that has already ended
    // (it clears the running flag under this lock) leaves no handle behind.
    auto slot = data.settings.download_job.lock();
    if (data.settings.download_running.load() && data.settings.download_generation.load() == generation) {
      *slot = std::move(job);
    }
  }
  return panel_reply(downloading);
}

Result<Reply> check_for_updates(CommandContext& ctx, UpdateService& service) {
  (void)service.run_check();
  return Reply::json(current_settings_view(ctx.app));
}

std::string update_panel_json(const std::optional<UpdatePanel>& panel) {
  if (!panel) return "null";
  nlohmann::ordered_json json;
  json["kind"] = panel_kind_name(panel->kind);
  const bool has_version = panel->kind != UpdatePanelKind::Busy && panel->kind != UpdatePanelKind::Failed;
  json[has_version ? "version" : "reason"] = panel->text;
  if (panel->kind == UpdatePanelKind::Downloading) json["percent"] = panel->percent;
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void UpdateService::set_panel(std::optional<UpdatePanel> panel) {
  std::lock_guard order(panel_changes_);
  const std::string json = update_panel_json(panel);
  app_.data.settings.update_panel.set(std::move(panel));
  // The shell only queues the event for the pages' thread, so sending it in order here waits for no one.
  if (app_.platform.shell) (void)app_.platform.shell->emit(core::events::kUpdatePanel, json);
}

bool UpdateService::set_download_panel(std::uint64_t generation, UpdatePanel panel) {
  std::lock_guard order(panel_changes_);
  if (app_.data.settings.download_generation.load() != generation) return false;
  const std::string json = update_panel_json(panel);
  app_.data.settings.update_panel.set(std::move(panel));
  if (app_.platform.shell) (void)app_.platform.shell->emit(core::events::kUpdatePanel, json);
  return true;
}

bool UpdateService::end_download(std::uint64_t generation, const std::function<void()>& publish) {
  auto slot = app_.data.settings.download_job.lock();
  if (app_.data.settings.download_generation.load() != generation) return false;
  publish();
  *slot = std::nullopt;
  app_.data.settings.download_running.store(false);
  return true;
}

void UpdateService::run_download(PendingUpdate pending, std::uint64_t generation,
                                 std::shared_ptr<std::atomic<bool>> cancelled) {
  core::AppData& data = app_.data;
  const std::string version = pending.version;
  auto progress = [&](std::uint8_t percent) {
    (void)set_download_panel(generation, UpdatePanel{UpdatePanelKind::Downloading, version, percent});
  };
  Result<std::string> bytes = fetch_verified_package(*this, pending, progress, std::move(cancelled));
  // A cancelled or replaced download is dropped, all of it.
  (void)end_download(generation, [&] {
    if (!bytes) {
      core::write_ops_event(
          "update", core::OpsFields().text("action", "download").flag("ok", false).flag("wired", true).text("error", bytes.error()));
      (void)set_download_panel(generation, UpdatePanel{UpdatePanelKind::Failed, std::string(kDownloadFailed), 0});
      return;
    }
    for (std::string_view step : {"download", "verify"}) {
      core::write_ops_event("update",
                            core::OpsFields().text("action", step).flag("ok", true).flag("wired", true).text("version", version));
    }
    data.settings.downloaded_update.set(DownloadedUpdate{version, std::move(*bytes)});
    (void)set_download_panel(generation, UpdatePanel{UpdatePanelKind::Install, version, 0});
  });
}

}  // namespace tovenix::settings
