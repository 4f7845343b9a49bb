#pragma once
// Plain data the settings and update subsystem keeps in the managed state.

#include <chrono>
#include <cstdint>
#include <optional>

namespace tovenix::settings {

// What the settings window shows about updates. The set-up step writes NotConfigured or Idle.
enum class UpdateStatusKind { NotConfigured, Idle };
struct UpdateStatus {
  UpdateStatusKind kind = UpdateStatusKind::NotConfigured;
};

// When the update checker last ran.
struct UpdateTimes {
  std::optional<std::chrono::system_clock::time_point> last_success;
  std::optional<std::chrono::system_clock::time_point> last_attempt;
  std::uint32_t consecutive_failures = 0;  // saturating
  bool auto_checks_on = false;
};

// Hand-over from a request to open the settings window to its worker.
struct SettingsSlot {
  std::optional<std::uint64_t> requested_generation;
  bool worker_running = false;
};

// The update panel, the update found by the last check, the running download and a verified installer.
// Their fields arrive with the update subsystem.
struct UpdatePanel {};
struct PendingUpdate {};
struct DownloadJob {};
struct DownloadedUpdate {};

}  // namespace tovenix::settings
