#pragma once
// The settings and update subsystem's part of the managed state.

#include <atomic>
#include <cstdint>
#include <optional>

#include "base/geometry.h"
#include "base/lock.h"
#include "settings/update_state.h"

namespace tovenix::settings {

struct SettingsState {
  Locked<SettingsSlot> settings_slot;
  std::atomic<std::uint64_t> settings_generation{0};
  std::atomic<std::uint64_t> settings_hidden_generation{0};
  // Where the window was, outer top-left corner in desktop pixels, when it was last hidden: where it
  // shows again. A window manager places a window anew each time it is mapped.
  Locked<std::optional<DesktopRect>> settings_place;
  Locked<std::optional<PendingUpdate>> pending_update;
  Locked<std::optional<DownloadJob>> download_job;
  Locked<UpdateStatus> update_status;
  Locked<std::optional<UpdatePanel>> update_panel;
  Locked<std::optional<DownloadedUpdate>> downloaded_update;
  std::atomic<std::uint64_t> download_generation{0};
  Locked<UpdateTimes> update_times;
  std::atomic<bool> update_check_running{false};
  std::atomic<bool> download_running{false};
  std::atomic<bool> install_running{false};
};

}  // namespace tovenix::settings
