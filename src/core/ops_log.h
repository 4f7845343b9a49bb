#pragma once
// The operations log: the program's one diagnostic channel, a file "ops.jsonl" of sanitised JSON lines
// (see ops_sanitizer.h for how a line is built), and the panic report that writes failures to it.
//
// The file lives beside the executable when that folder is writable, otherwise in the per-user fallback
// folder "Tovenix". It is decided once per process on the first line written while the log is on, and
// restarts from empty when it grows past 5 MiB. The environment variable TOVENIX_OPS_LOG set to "0",
// "no", "off" or "false" switches the log off; it is read on every line. No logging failure ever reaches
// a caller: a line that cannot be written is dropped.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "base/panic.h"
#include "core/ops_fields.h"
#include "core/ops_sanitizer.h"

namespace tovenix::platform {
class Folders;
}

namespace tovenix::core {

// The places for this process: the executable's folder, and the fallback folder "Tovenix" under
// $LOCALAPPDATA when that is set, else under the per-user state folder ($XDG_STATE_HOME).
OpsLogPlaces ops_log_places(const platform::Folders& folders);

// Whether the environment switch leaves the log on.
bool ops_log_enabled();

// Size check, rotation and append of one line to the log file at `path`; failures drop the line.
void append_ops_line(const std::filesystem::path& path, std::string_view line);

// One log: its places, its file decision and its lock. The process has one (see configure_ops_log);
// tests make their own on a folder of theirs.
class OpsLog {
 public:
  explicit OpsLog(OpsLogPlaces places);
  OpsLog(const OpsLog&) = delete;
  OpsLog& operator=(const OpsLog&) = delete;

  const OpsLogPlaces& places() const { return places_; }

  // Builds, sanitises and appends one line (write_ops_event).
  void write_event(std::string_view event, std::string_view fields);

  // Builds the "panic" line, echoes it to standard error and appends it without taking the log lock.
  void report_panic(const PanicInfo& info);

  // Decides the log file once; every later call returns the same decision. Safe from any thread, with
  // or without the log lock, and from a panic report raised while the decision is being made.
  std::optional<std::filesystem::path> resolve_ops_log_path();

 private:
  enum class Decision { Undecided, Deciding, Decided };

  std::optional<std::filesystem::path> decide_path() const;

  const OpsLogPlaces places_;
  // Covers the decision, the rotation and the append. Deliberately not poisoning: a holder that panics
  // releases it while unwinding and later holders carry on.
  std::mutex lock_;
  std::atomic<Decision> decision_{Decision::Undecided};
  std::atomic<std::thread::id> decider_{};
  std::optional<std::filesystem::path> path_;  // written once, before decision_ becomes Decided
};

// The process-wide log. Until configure_ops_log has run, lines are dropped and panics are only echoed.
// Lines are written with write_ops_event (ops_fields.h).
void configure_ops_log(OpsLogPlaces places);
// The hook installed with tovenix::set_panic_hook.
void report_panic(const PanicInfo& info);

}  // namespace tovenix::core
