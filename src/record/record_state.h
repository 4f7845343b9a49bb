#pragma once
// The recording engine's and the recording editor's parts of the managed state. Plain data only, so the
// core and the capture overlay can hold and touch it without depending on engine code; the engine's
// operations on it are in record/recording_slot.h and record/rec_passthrough.h.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/geometry.h"
#include "base/lock.h"

namespace tovenix::record {

struct RecordingSession;  // record/recording_slot.h

// The running recording and the page's number for it: number 0 and no session while nothing runs.
struct RecordingSlot {
  std::uint64_t number = 0;
  std::shared_ptr<RecordingSession> session;
};

// Where clicks on the capture overlay go while a recording runs. Rectangles are logical pixels
// relative to the overlay. No chrome list means pass-through is off.
struct RecPassState {
  std::optional<std::vector<StageRect>> chrome;
  StageRect hole;
  // Shown over the hole without taking clicks (the recording clock): a window cut round the hole keeps it.
  std::vector<StageRect> shown;
  bool drawing = false;
  bool dragging = false;
  // 0 off, 1 on, as last set on the window; 2 unknown, which forces the next decision through.
  std::uint8_t last_applied = 2;
  // What the window was last made to show round and over the hole, by the main thread.
  struct Look {
    std::optional<StageRect> screen_through{};
    std::vector<StageRect> shown{};
    StageRect region{};
    bool compositing = false;
    bool operator==(const Look&) const = default;
  };
  std::optional<Look> last_look{};
};

struct RecordingState {
  // Lock order: release_lock, then recording_slot, then one of the session's own locks (its annotation
  // log or its recorder state, never both). The control and live annotation commands take the slot
  // without the release lock.
  std::mutex release_lock;  // serialises start, stop, release and discard
  Locked<RecordingSlot> recording_slot;
  // Highest number whose start got past the release lock; raised only (fetch-max).
  std::atomic<std::uint64_t> latest_started_session{0};
  // Highest number released; a number at or below it is stale. Raised only (fetch-max).
  std::atomic<std::uint64_t> closed_session_mark{0};
  // A stop kept a finished file that has not been saved, copied or discarded since.
  std::atomic<bool> finished_unsaved{false};
  // The working file a previous run may have left has been looked at (under the release lock).
  bool leftover_checked = false;
  // The folder that file was kept in, once it was: the folder its notice opens.
  Locked<std::optional<std::filesystem::path>> rescued_folder;

  // A leaf lock ("rec pass"): nothing else is taken while it is held.
  Locked<RecPassState> rec_pass{RecPassState{}};
  std::atomic<bool> rec_pass_running{false};  // a pass-through thread exists
  std::atomic<bool> rec_pass_pending{false};  // a decision is posted to the main thread and has not run
};

// Exports of recordings in progress, by the number each was given when it started, with the flag the
// page's cancel sets.
struct RecordingEditState {
  Locked<std::map<std::uint64_t, std::shared_ptr<std::atomic<bool>>>> exports;
  std::atomic<std::uint64_t> last_export{0};
};

}  // namespace tovenix::record
