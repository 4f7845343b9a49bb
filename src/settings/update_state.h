#pragma once
// Plain data the settings and update subsystem keeps in the managed state.

#include <chrono>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tovenix::settings {

// What the settings window shows about updates. The set-up step writes NotConfigured or Idle; every
// check writes Checking and then one of the four outcomes.
enum class UpdateStatusKind { NotConfigured, Idle, Checking, UpToDate, Available, Offline, Failed };
struct UpdateStatus {
  UpdateStatusKind kind = UpdateStatusKind::NotConfigured;
  // The version for UpToDate and Available; the error for Failed (kept for the log, never sent to a page).
  std::string text;
  bool operator==(const UpdateStatus&) const = default;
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

// The update panel of the settings window: which of its five forms it shows and what it carries.
enum class UpdatePanelKind { Download, Downloading, Install, Busy, Failed };
struct UpdatePanel {
  UpdatePanelKind kind = UpdatePanelKind::Download;
  std::string text;  // the version (download, downloading, install) or the reason (busy, failed)
  std::uint8_t percent = 0;
  bool operator==(const UpdatePanel&) const = default;
};

// What a check found on the update host, as the download needs it again.
struct OfferedUpdate {
  std::string version;
  std::string url;        // the installer's address (checked against the update host)
  std::string signature;  // base64 of the Ed25519 signature
  bool operator==(const OfferedUpdate&) const = default;
};

// The update the last check offered.
struct PendingUpdate {
  OfferedUpdate offer;
  std::string version;  // the manifest's version text, trimmed
  std::string sha256;   // 64 lower-case hexadecimal characters
  bool operator==(const PendingUpdate&) const = default;
};

// A running download: cancelling sets the flag, which the transfer reads between chunks.
struct DownloadJob {
  std::shared_ptr<std::atomic<bool>> cancelled;
};

// A download whose signature and SHA-256 matched, held until it is installed or dropped.
struct DownloadedUpdate {
  std::string version;
  std::string bytes;
};

}  // namespace tovenix::settings
