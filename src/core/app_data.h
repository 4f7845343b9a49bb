#pragma once
// The managed application state: one value for the process, every field behind its own lock or atomic.
// Locks built with a text are strict (a holder's panic stops later holders); the others are lenient.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/lock.h"
#include "capture/capture_state.h"
#include "core/prefs.h"
#include "core/shortcut_set.h"
#include "pins/pin_state.h"
#include "settings/update_state.h"

namespace tovenix::core {

struct AppData {
  Locked<capture::HintSlot> hint_slot;
  std::atomic<std::uint64_t> hint_generation{0};
  std::atomic<std::uint64_t> hint_hidden_generation{0};
  Locked<std::optional<std::string>> shortcut_error{"shortcut error", std::nullopt};
  Locked<std::vector<pins::PinRecord>> pins{"pins", {}};
  Locked<std::optional<std::string>> hint{"hint", std::nullopt};
  Locked<std::optional<capture::Notice>> notice{"notice", std::nullopt};
  Locked<capture::NoticeSlot> notice_slot;
  std::atomic<std::uint64_t> notice_generation{0};
  std::atomic<std::uint64_t> notice_hidden_generation{0};
  Locked<settings::SettingsSlot> settings_slot;
  std::atomic<std::uint64_t> settings_generation{0};
  std::atomic<std::uint64_t> settings_hidden_generation{0};
  Locked<std::optional<settings::PendingUpdate>> pending_update;
  Locked<std::optional<settings::DownloadJob>> download_job;
  Locked<std::optional<capture::CaptureSession>> session{"session", std::nullopt};
  // Tells current capture work from stale work: a piece of work is current while `capture_open` is
  // set and the generation it carries equals `capture_generation`.
  std::atomic<std::uint64_t> capture_generation{0};
  std::atomic<bool> capture_open{false};
  // Set while the long-edit window is open.
  std::atomic<bool> long_edit_open{false};
  // Pin-window operations under way; a capture waits for them (at most 2 s) before it grabs, so a pin
  // being placed does not end up in the picture.
  std::atomic<std::uint32_t> pin_ops_in_flight{0};
  Locked<std::optional<capture::OverlayTarget>> overlay_target{"overlay target", std::nullopt};
  Locked<std::optional<capture::OverlaySpan>> overlay_span{"overlay span", std::nullopt};
  std::atomic<std::uint64_t> next_pin_id{1};
  Locked<std::optional<pins::ClosedPin>> restore{"restore", std::nullopt};
  Locked<Prefs> prefs{initial_prefs()};
  Locked<ShortcutSet> shortcuts{make_default_shortcuts()};
  Locked<settings::UpdateStatus> update_status;
  Locked<std::optional<settings::UpdatePanel>> update_panel;
  Locked<std::optional<settings::DownloadedUpdate>> downloaded_update;
  std::atomic<std::uint64_t> download_generation{0};
  std::atomic<std::uint64_t> close_all_pending{0};
  Locked<settings::UpdateTimes> update_times;
  std::atomic<bool> pins_hidden{false};
  std::atomic<bool> shortcuts_paused{false};
  std::atomic<bool> shortcut_capture_active{false};
  std::atomic<bool> through_key_held{false};
  std::atomic<bool> through_key_registered{false};
  std::atomic<bool> update_check_running{false};
  std::atomic<bool> download_running{false};
  // A count of running recording exports, copies and saves (not a flag): one finished export must not
  // release another's hold. The update installer does not start while it is above zero.
  std::atomic<std::uint32_t> export_busy{0};
  std::atomic<bool> install_running{false};

  // The settings before set-up loads the file: the defaults, with the no-folder load problem.
  static Prefs initial_prefs();
};

// A save's or recording export's hold on `export_busy`, for as long as it lives: created when the run
// starts, dropped (drop_export_guard, or its end of scope) when the run ends. Each guard adds its own
// share to the count, so one finished run cannot release another's hold.
class ExportGuard {
 public:
  explicit ExportGuard(AppData& data) : data_(&data) { data_->export_busy.fetch_add(1); }
  ExportGuard(ExportGuard&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
  ExportGuard(const ExportGuard&) = delete;
  ExportGuard& operator=(const ExportGuard&) = delete;
  ExportGuard& operator=(ExportGuard&&) = delete;
  ~ExportGuard() {
    if (data_) data_->export_busy.fetch_sub(1);
  }

 private:
  AppData* data_;
};

}  // namespace tovenix::core
