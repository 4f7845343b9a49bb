/*
 * Looks up the running session, takes it out of its slot and tears it down. A release first raises
 * the closed mark, so lookups refuse that number at once, then empties the slot and drops the
 * session. The slot lock is held only for the short steps, not while threads are joined; releases
 * that come in by number are kept apart by their own lock.
 */
#include "record/recording_slot.h"

#include <filesystem>
#include <system_error>

#include "core/ops_fields.h"
#include "record/audio_source.h"
#include "record/recorder_state.h"

namespace tovenix::record {

namespace {

void delete_file_quietly(const std::string& path) {
  if (path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// The stop request has to precede the join, which would otherwise wait on a thread not told to
// end. The joinable check makes a repeated call, or one for a thread that never started, harmless.
void stop_frame_grab(RecordingSession& session) {
  if (session.recorder) session.recorder->request_grab_stop();
  if (session.frame_grab_thread.joinable()) session.frame_grab_thread.join();
}

void finish_compositor(RecordingSession& session) {
  // The flag is set before the wake, so a compositor that wakes up finds it already set.
  if (session.finish_flag) session.finish_flag->store(true);
  if (session.recorder) session.recorder->wake();
  if (session.compositor_thread.joinable()) session.compositor_thread.join();
}

}  // namespace

RecordingSession::~RecordingSession() {
  // A session is always dropped or stopped before it is freed; a thread still running here would end
  // the process, so the last owner makes sure nothing is left behind.
  if (frame_grab_thread.joinable() || compositor_thread.joinable()) {
    stop_frame_grab(*this);
    finish_compositor(*this);
  }
}

// A failed exchange reloads `seen`, so the loop ends once another thread has stored enough:
// raising 5 to 7 while someone stores 9 leaves 9.
void raise_to(std::atomic<std::uint64_t>& counter, std::uint64_t value) {
  std::uint64_t seen = counter.load();
  while (seen < value && !counter.compare_exchange_weak(seen, value)) {
  }
}

Result<RunningSession> find_running_session(RecordingState& state, std::uint64_t session) {
  auto slot = state.recording_slot.lock();
  // The mark covers lower numbers too: at 7 it refuses 1 to 7, even while the slot still holds 7.
  // Number 0 is always refused.
  if (state.closed_session_mark.load() >= session || slot->number != session || !slot->session) {
    return fail(kNothingRecorded);
  }
  // The slot lock moves into the result, so the session cannot be taken away while the caller
  // keeps it.
  return RunningSession(std::move(slot));
}

std::shared_ptr<RecordingSession> take_recording_session(RecordingState& state, bool by_number,
                                                         std::uint64_t number) {
  auto slot = state.recording_slot.lock();
  if (!slot->session || (by_number && slot->number != number)) return nullptr;
  slot->number = 0;
  return std::exchange(slot->session, nullptr);
}

void close_annotation_log(AnnotationLog& log) {
  if (log.session_closed) return;
  log.sealed = true;
  log.closed = true;
  log.session_closed = true;
  log.session_stopped = true;
  log.initial_marks.clear();
  log.events.clear();
  log.document = AnnotationDoc{};
  if (log.last_event_time > log.watermark) log.watermark = log.last_event_time;
}

void drop_recording_session(std::shared_ptr<RecordingSession> session) {
  // A session marked stopped is left alone, and so is its file.
  if (!session || session->stopped) return;
  stop_frame_grab(*session);
  if (session->system_sound) (void)stop_audio_source(*session->system_sound);
  if (session->microphone) (void)stop_audio_source(*session->microphone);
  finish_compositor(*session);
  if (session->log) close_annotation_log(*session->log->lock());
  // The file is deleted only after the compositor, which owns the MP4 writer, has been joined.
  delete_file_quietly(session->path);
  session->system_sound.reset();
  session->microphone.reset();
}

bool session_has_failed(RecordingSession& session) {
  return session.recorder && session.recorder->lock()->failure.has_value();
}

std::optional<std::string_view> missing_sound(RecordingSession& session) {
  // System sound is checked first, so when both are missing only "system" is reported.
  if (session.system_sound_missing || (session.system_sound && session.system_sound->failure())) return "system";
  if (session.microphone_failure || (session.microphone && session.microphone->failure())) return "microphone";
  return std::nullopt;
}

void release_recording_session(RecordingState& state, bool by_number, std::uint64_t number,
                               const std::string& temp_path) {
  const std::uint64_t current = state.recording_slot.lock()->number;
  const std::uint64_t latest = state.latest_started_session.load();
  const std::uint64_t target = by_number ? number : current;
  // With 8 running and started last, releasing 7 only raises the mark; session 8 and the file
  // stay. With nothing running and 7 the latest, releasing 7 deletes the file.
  const bool is_current = by_number ? target == current : current != 0;
  // The one temporary file may belong to a newer recording, or to a stopped one the page still shows:
  // it goes only when no newer recording was started and, for a number that is not running, when
  // nothing else runs either.
  const bool delete_file = target != 0 && target >= latest && (is_current || current == 0);
  if (!is_current && target == 0) return;
  raise_to(state.closed_session_mark, target);
  if (is_current) {
    const auto began = std::chrono::steady_clock::now();
    // The slot was unlocked after `current` was read, so the session is taken by number: if it has
    // gone meanwhile, null comes back and the drop does nothing.
    drop_recording_session(take_recording_session(state, true, target));
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;
    core::write_ops_event("record-release",
                          core::OpsFields().text("why", "discard").decimals("ms", took.count(), 1));
  }
  if (delete_file) {
    delete_file_quietly(temp_path);
    state.finished_unsaved.store(false);
  }
}

void release_recording(RecordingState& state, std::optional<std::uint64_t> number, const std::string& temp_path) {
  if (!number) {
    core::write_ops_event("record-release", core::OpsFields().text("why", "no-session"));
    return;
  }
  std::lock_guard release(state.release_lock);
  release_recording_session(state, true, *number, temp_path);
}

}  // namespace tovenix::record
