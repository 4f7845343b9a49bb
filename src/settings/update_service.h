#pragma once
// The update service: checks on the update host, the update panel of the settings window, the download
// of an offered package and the start of its installer.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "core/app.h"
#include "core/dispatcher.h"
#include "settings/update_rules.h"

namespace tovenix::settings {

// The largest manifest and package the service accepts: far above either's real size, small enough
// that a wrong or hostile server cannot exhaust memory before the signature is checked.
inline constexpr std::uint64_t kMaxManifestBytes = 64 * 1024;
inline constexpr std::uint64_t kMaxPackageBytes = 512ull * 1024 * 1024;

// Panel texts.
inline constexpr std::string_view kNoConnection = "No connection.";
inline constexpr std::string_view kDownloadFailed = "The download failed. Try again.";
inline constexpr std::string_view kInstallFailed = "The update could not be installed. Nothing was changed.";
inline constexpr std::string_view kBusyRecording = "Finish or cancel the recording first, then install.";
inline constexpr std::string_view kBusyExport = "Finish or cancel the export first, then install.";
inline constexpr std::string_view kBusyPins = "Close the open pins first, then install.";
// Where the program cannot replace itself; no download is offered, as none could be installed.
inline constexpr std::string_view kNotInstalled =
    "This copy of Tovenix was not installed, so it cannot update itself. Update it the way it was built.";
inline constexpr std::string_view kPrefixReadOnly =
    "Tovenix cannot update itself: its install folder is not writable. Update it the way it was installed.";

struct UpdateConfig {
  std::string host;
  std::string public_key;
  std::uint64_t max_package_bytes = kMaxPackageBytes;
};

class UpdateService {
 public:
  UpdateService(core::App& app, UpdateConfig config) : app_(app), config_(std::move(config)) {}

  const UpdateConfig& config() const { return config_; }
  std::optional<UpdateSource> source() const { return build_update_source(config_.host, config_.public_key); }

  // ---- checks ----
  // One check from start to outcome (clears the offer, Checking, ask, record). False when another
  // check was running or no source exists.
  bool run_check();
  // The checker thread's body: a pass every 30 s for the life of the process.
  void run_checker();
  // One pass of the checker's loop (tests call it with their own clock).
  void checker_pass(std::chrono::system_clock::time_point now);

  // Stores the status and sends it to an open settings page.
  void set_status(UpdateStatus status);

  // ---- panel ----
  void set_panel(std::optional<UpdatePanel> panel);
  // Shows a download's panel only while that download is still the current one. The check and the
  // change are one step among the panel's changes, so a cancel's closed panel is never shown again.
  bool set_download_panel(std::uint64_t generation, UpdatePanel panel);
  std::optional<UpdatePanel> panel() const { return app_.data.settings.update_panel.get(); }
  // Drops the offer and any downloaded package; closes an install panel.
  void reset_update_offer();

  // ---- download ----
  // The end of the download of `generation`: while it is still the current one, `publish` shows its
  // outcome, then its handle and running flag are cleared (true); a cancelled or replaced download
  // leaves both, which may belong to a newer download, as they are (false). All of it under the lock a
  // cancel takes, so the two never cross, and whoever sees the download ended reads its outcome.
  bool end_download(std::uint64_t generation, const std::function<void()>& publish);
  // Runs the download of `pending` (on the calling thread) and sets the panel from its outcome.
  void run_download(PendingUpdate pending, std::uint64_t generation, std::shared_ptr<std::atomic<bool>> cancelled);

  // ---- install ----
  // The installer-launcher's body. Success ends the process.
  void launch_installer(PendingUpdate pending, std::string bytes);

  core::App& app() { return app_; }

 private:
  UpdateStatus check_remote_update(const UpdateSource& source, std::optional<PendingUpdate>& offer);
  void record_check_outcome(const UpdateStatus& status, std::optional<PendingUpdate> offer);

  core::App& app_;
  UpdateConfig config_;
  // One panel change at a time: each is stored and sent to the pages in the same order.
  std::mutex panel_changes_;
};

std::string update_panel_json(const std::optional<UpdatePanel>& panel);

Status add_update_commands(core::CommandRegistry& registry, UpdateService& service);

}  // namespace tovenix::settings
