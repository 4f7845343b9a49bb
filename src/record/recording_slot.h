#pragma once
// The one running recording: the session record, and how the page's commands find it by the number the
// page gave it. The slot itself lives in the managed state (`app.data.record`, record/record_state.h).
//
// A command that works on the running recording:
//
//   auto running = find_running_session(app.data.record, session);
//   if (!running) return fail(running.error());               // "Nothing is being recorded."
//   RecordingSession& s = running->session();                   // the slot stays locked meanwhile
//   const StageLayout& stage = s.stage;                         // build marks against it
//   { auto log = s.log->lock(); ... }                           // the annotation log (never with the
//   { ... s.recorder ... }                                      //   recorder state's lock at once)
//   if (s.system_sound) ...; if (s.microphone) ...;             // audio handles
//
// The guard in RunningSession holds the slot's lock until it is destroyed, so a stop or a release
// (which take the slot after the release lock) waits until the command has finished.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/lock.h"
#include "base/result.h"
#include "base/thread.h"
#include "marks/mark.h"
#include "record/annotation_log.h"
#include "record/mp4_writer.h"
#include "record/record_state.h"

namespace tovenix::record {

class RecorderState;       // record/recorder_state.h
class AudioSourceHandle;  // record/audio_source.h

// The geometry live annotations of one recording are built against: the page's stage (logical pixels),
// the stage in device pixels, and the recorded area's offset and size in device pixels inside it. It is
// the marks library's conversion stage: stage_width/height, image_width/height (stage in device pixels),
// sel_x/sel_y (offset of the recorded area), sel_width/sel_height (recorded area).
using StageLayout = marks::MarkStage;

// The annotation log of a recording, shared by the commands, the compositor and the stop.
using SharedAnnotationLog = Locked<AnnotationLog>;

// Text every command of a running recording answers when its number does not name it.
inline constexpr const char* kNothingRecorded = "Nothing is being recorded.";

struct RecordingSession {
  RecordingSession() = default;
  RecordingSession(const RecordingSession&) = delete;
  RecordingSession& operator=(const RecordingSession&) = delete;
  ~RecordingSession();

  std::string path;                               // the temporary MP4 file
  std::optional<std::string> microphone_failure;  // why the requested microphone did not start
  bool system_sound_missing = false;              // requested, but it could not start (no sound server)
  std::chrono::steady_clock::time_point started_at;
  std::shared_ptr<RecorderState> recorder;
  std::shared_ptr<SharedAnnotationLog> log;
  Thread frame_grab_thread;
  Thread compositor_thread;
  // What the compositor thread ended with (the writer's summary or its failure); empty until it has
  // ended, and still empty after a join when the thread died without an answer.
  std::shared_ptr<std::optional<Result<WriterSummary>>> compositor_outcome;
  // Tells the compositor to finish: with a stop time set it finishes the file, without one it cancels
  // and deletes it.
  std::shared_ptr<std::atomic<bool>> finish_flag;
  std::shared_ptr<AudioSourceHandle> system_sound;  // present when requested and started
  std::shared_ptr<AudioSourceHandle> microphone;    // present when requested and started
  StageLayout stage;
  bool stopped = false;  // every thread has been stopped and joined; freeing keeps the file
};

// The running session, found by number, with the slot locked for as long as this lives.
class RunningSession {
 public:
  RunningSession(Locked<RecordingSlot>::Guard slot) : slot_(std::move(slot)) {}
  RecordingSession& session() { return *slot_->session; }
  std::uint64_t number() { return slot_->number; }

 private:
  Locked<RecordingSlot>::Guard slot_;
};

// Locks the slot and answers the session when `session` is above the closed mark, equals the slot's
// number and the slot holds a session; otherwise "Nothing is being recorded." (and the slot is
// unlocked again).
Result<RunningSession> find_running_session(RecordingState& state, std::uint64_t session);

// Under the slot's lock, takes the session out: by number only when the numbers match, otherwise any.
// The slot is then empty with number 0.
std::shared_ptr<RecordingSession> take_recording_session(RecordingState& state, bool by_number,
                                                         std::uint64_t number);

// Stops a session that was not stopped (every thread joined, its log closed, its file deleted); a
// stopped session is only freed and keeps its file.
void drop_recording_session(std::shared_ptr<RecordingSession> session);

// The recorder, the system sound or the microphone holds a failure.
bool session_has_failed(RecordingSession& session);

// The sound the page should say is missing from a running recording: "system" when the system sound
// could not start or stopped, "microphone" when the microphone did; none when all requested sound is
// recorded. A recording goes on without either.
std::optional<std::string_view> missing_sound(RecordingSession& session);

// Seals and closes a log whose session ends (stop or drop), unless it is closed already.
void close_annotation_log(AnnotationLog& log);

// Releases the session with that number (by number) or the current one; the caller holds the release
// lock. Raises the closed mark, drops a running session and deletes the temporary file at `temp_path`
// when no newer recording can own it.
void release_recording_session(RecordingState& state, bool by_number, std::uint64_t number,
                               const std::string& temp_path);

// The release entry of the capture overlay's clean-up: takes the release lock (waiting without limit)
// and releases that number; with no number it only notes that there was none.
void release_recording(RecordingState& state, std::optional<std::uint64_t> number, const std::string& temp_path);

// Raises an atomic to at least `value`.
void raise_to(std::atomic<std::uint64_t>& counter, std::uint64_t value);

}  // namespace tovenix::record
