#include <filesystem>

#include "base/file_io.h"
#include "base/thread.h"
#include "core/ops_log.h"
#include "settings/install_prefix.h"
#include "settings/update_commands.h"
#include "settings/update_service.h"

namespace tovenix::settings {
namespace {

namespace fs = std::filesystem;
using core::CommandContext;
using core::Reply;

// An update package is a POSIX shell installer; anything else is not started.
constexpr std::string_view kInstallerMagic = "#!/bin/sh\n";
// The file's name is ours alone: nothing of the manifest reaches a path.
constexpr std::string_view kInstallerFolder = "tovenix-update";
constexpr std::string_view kInstallerName = "tovenix-installer.sh";

std::optional<std::string_view> busy_reason(core::App& app) {
  if (app.record->holds_unsaved_recording()) return kBusyRecording;
  if (app.data.core.export_busy.load() > 0) return kBusyExport;
  if (app.pins->open_pin_count() > 0) return kBusyPins;
  return std::nullopt;
}

// Written fresh (nothing may stand at the name, not even a link) inside the private temporary folder,
// then read back and hashed again: what is started is the file that was checked.
Result<fs::path> write_installer(core::App& app, std::string_view bytes, std::string_view sha256) {
  if (!app.platform.folders) return fail("no temporary folder");
  auto temp = app.platform.folders->private_temp();
  if (!temp) return fail(temp.error());
  const fs::path folder = *temp / kInstallerFolder;
  std::error_code error;
  fs::create_directory(folder, error);
  if (error) return fail(error.message());
  if (!fs::is_directory(fs::symlink_status(folder, error))) return fail("the installer folder is not a folder");
  fs::permissions(folder, fs::perms::owner_all, error);
  if (error) return fail(error.message());
  const fs::path file = folder / kInstallerName;
  remove_file_quietly(file);  // a stale installer of an earlier attempt
  auto written = write_new_file(file, bytes, 0700);
  if (!written) return fail(written.error());
  if (!*written) return fail("the installer file could not be created");
  auto again = read_file_prefix(file, bytes.size() + 1);
  if (!again) return fail(again.error());
  if (sha256_hex(*again) != sha256) return fail("rejected-integrity");
  return file;
}

}  // namespace

Result<Reply> confirm_update_install(CommandContext& ctx, UpdateService& service) {
  core::App& app = ctx.app;
  core::AppData& data = app.data;
  const std::optional<UpdatePanel> panel = service.panel();
  if (!panel || panel->kind != UpdatePanelKind::Install) return Reply::json(update_panel_json(panel));
  if (auto reason = busy_reason(app)) {
    core::write_ops_event("update", core::OpsFields().text("action", "install").flag("ok", false).text("state", "busy"));
    UpdatePanel busy{UpdatePanelKind::Busy, std::string(*reason), 0};
    service.set_panel(busy);
    return Reply::json(update_panel_json(busy));
  }
  std::optional<DownloadedUpdate> held;
  {
    auto downloaded = data.settings.downloaded_update.lock();
    if (*downloaded && (*downloaded)->version == panel->text) held = std::exchange(*downloaded, std::nullopt);
  }
  if (!held) {
    core::write_ops_event(
        "update", core::OpsFields().text("action", "install").flag("ok", true).flag("wired", false).text("version", panel->text));
    service.set_panel(std::nullopt);
    return Reply::null();
  }
  if (data.settings.install_running.exchange(true)) {
    data.settings.downloaded_update.set(std::move(held));
    return Reply::json(update_panel_json(service.panel()));
  }
  // The failed panel shows `reason`; the log line names the step and what went wrong, if it says more.
  auto give_up = [&](std::string_view state, std::string reason = std::string(kInstallFailed), std::string detail = {}) {
    data.settings.install_running.store(false);
    core::OpsFields fields;
    fields.text("action", "install").flag("ok", false).text("state", state);
    if (!detail.empty()) fields.text("error", detail);
    core::write_ops_event("update", fields);
    UpdatePanel failed{UpdatePanelKind::Failed, std::move(reason), 0};
    service.set_panel(failed);
    return Reply::json(update_panel_json(failed));
  };
  std::optional<PendingUpdate> pending = data.settings.pending_update.get();
  if (!pending || pending->version != panel->text) return give_up("no-candidate");
  if (!service.source()) return give_up("no-channel");
  // Checked again before anything starts (the download was offered only where it could be installed,
  // but the folder may have changed since): an installer that cannot write the prefix would leave the
  // user with no program running and no message.
  auto prefix = updatable_install_prefix(app);
  if (!prefix) return give_up("no-prefix", std::string(prefix.error().reason), prefix.error().detail);
  core::write_ops_event("update", core::OpsFields()
                                      .text("action", "install")
                                      .flag("ok", true)
                                      .flag("wired", true)
                                      .text("state", "begin")
                                      .text("version", pending->version));
  spawn_detached([&service, pending = std::move(*pending), bytes = std::move(held->bytes)]() mutable {
    service.launch_installer(std::move(pending), std::move(bytes));
  });
  return Reply::null();
}

void UpdateService::launch_installer(PendingUpdate pending, std::string bytes) {
  auto started = [&]() -> Status {
    if (sha256_hex(bytes) != pending.sha256) return fail("rejected-integrity");
    if (!std::string_view(bytes).starts_with(kInstallerMagic)) return fail("rejected-identity");
    auto prefix = updatable_install_prefix(app_);
    if (!prefix) return fail(prefix.error().detail);
    auto file = write_installer(app_, bytes, pending.sha256);
    if (!file) return fail(file.error());
    auto exe = app_.platform.login_item->executable_path();
    if (!app_.platform.launcher) return fail("could not start the installer");
    return app_.platform.launcher->start("/bin/sh", {file->string(), "--prefix", prefix->string(), "--restart",
                                                     exe.value_or("")});
  }();
  if (started) {
    core::write_ops_event("update", core::OpsFields()
                                        .text("action", "install")
                                        .flag("ok", true)
                                        .flag("wired", true)
                                        .text("state", "installer-launched")
                                        .text("version", pending.version));
    app_.platform.launcher->exit_now(0);
    return;
  }
  core::write_ops_event(
      "update", core::OpsFields().text("action", "install").flag("ok", false).flag("wired", true).text("error", started.error()));
  app_.data.settings.install_running.store(false);
  set_panel(UpdatePanel{UpdatePanelKind::Failed, std::string(kInstallFailed), 0});
}

}  // namespace tovenix::settings
