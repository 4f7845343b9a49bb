/*
 * Ends the running recording while holding the release lock and reports what became of the file.
 * The session is taken out of the slot first, then the annotation time line gets its end point,
 * the grab thread is joined, the log is sealed and the audio sources are stopped. Only then is the
 * compositor told to finish, so what feeds it has ended before it does. A problem along the way
 * does not break off the sequence: the texts are collected and joined into the result. The file is
 * removed only when the writer hands back no summary.
 */
#include "record/record_stop.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/ops_fields.h"
#include "record/audio_source.h"
#include "record/recorder_state.h"
#include "record/recording_slot.h"
#include "record/temp_recording_path.h"

namespace tovenix::record {

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// Fixes where the time line ends and from when no change is accepted any more; returns the stop time.
MediaTime fix_stop_point(AnnotationLog& log, std::optional<double> front_ms, std::optional<std::uint64_t> last_seq) {
  double page_ms = 0;
  // During a pause the page time held at the pause counts and front_ms is ignored. Otherwise the
  // page's own time is used, or else the native clock, whose seconds are scaled to milliseconds.
  if (log.phase == RecorderPhase::Paused) page_ms = log.page_time_at_pause;
  else page_ms = front_ms.value_or(native_clock_now() * 1000);
  const MediaTime stop = recording_time_of_page(log.anchors, page_ms);
  log.stop_time = stop;
  // The target is the larger of the page's last number and what has been accepted. With 40
  // accepted, a last_seq of 42 sets 42, so the barrier fails unless two more arrive; a last_seq of
  // 38, or none, sets 40.
  log.barrier_target = last_seq && *last_seq >= log.accepted_count ? *last_seq : log.accepted_count;
  // The deadline never lies before the watermark: with a watermark at 5.2 s and a stop at 5.0 s it
  // becomes 5.2 s.
  log.deadline = std::max(log.watermark, stop);
  return stop;
}

std::optional<std::string> missing_text_raster(const AnnotationLog& log) {
  for (const AnnotationEvent& event : log.events) {
    const auto* text = std::get_if<SetText>(&event.body);
    if (!text) continue;
    // Four bytes per pixel, so 200 by 50 needs 40000. Widening the first factor keeps the whole
    // product in 64 bits. Zero sizes are tested separately below, because an empty raster would
    // match their product of 0.
    const std::uint64_t bytes = std::uint64_t{text->width} * text->height * 4;
    if (text->width == 0 || text->height == 0 || text->raster.size() != bytes) {
      return "The annotation barrier is missing the text raster for object " + std::to_string(event.target) + ".";
    }
  }
  return std::nullopt;
}

// The first check that fails supplies the text: a failure already in the log hides a shortfall of
// events, which in turn hides a missing raster. Only reads the log.
std::optional<std::string> barrier_failure(const AnnotationLog& log) {
  if (log.failure_text) return log.failure_text;
  if (log.accepted_count < log.barrier_target) {
    return "The annotation barrier is missing events (" + std::to_string(log.accepted_count) + " of " +
           std::to_string(log.barrier_target) + ").";
  }
  if (auto raster = missing_text_raster(log)) return raster;
  if (log.closed) {
    return "The annotation barrier could not be sealed (" +
           std::string(format_event_rejection(EventRejection::SessionClosed)) + ").";
  }
  return std::nullopt;
}

struct AudioTotals {
  std::optional<std::string> failure;
  std::uint64_t packets = 0, dropped = 0, frames = 0;
};

// A source that ends with an error adds nothing to the counts, and only the first error in these
// totals is kept. An absent source is skipped.
void stop_one_source(std::shared_ptr<AudioSourceHandle>& source, AudioTotals& totals) {
  if (!source) return;
  AudioSourceResult end = stop_audio_source(*source);
  if (!end) {
    if (!totals.failure) totals.failure = end.error();
    return;
  }
  totals.packets += end->packets_queued;
  totals.dropped += end->packets_dropped;
  totals.frames += end->input_frames;
}

Result<WriterSummary> finish_compositor(RecordingSession& session) {
  // The flag is set before the wake so that the woken compositor finds it, and the outcome is read
  // only after the join, when the thread can no longer write it.
  session.finish_flag->store(true);
  session.recorder->wake();
  if (session.compositor_thread.joinable()) session.compositor_thread.join();
  if (!session.compositor_outcome || !*session.compositor_outcome) return fail("The MP4 writer stopped unexpectedly.");
  return **session.compositor_outcome;
}

// Two texts are joined with a space, a single one is passed through, and none gives none.
std::optional<std::string> join_failures(const std::optional<std::string>& first, const std::optional<std::string>& second) {
  if (first && second) return *first + " " + *second;
  return first ? first : second;
}

}  // namespace

// Written on one line with the keys in the order set here. Bytes that are not valid UTF-8,
// possible in a path, are replaced instead of making dump throw.
std::string stop_result_json(const StopResult& result) {
  nlohmann::ordered_json out;
  out["seconds"] = result.seconds;
  out["path"] = result.path;
  out["ok"] = result.ok;
  out["sealed"] = result.sealed;
  out["failure"] = result.failure ? nlohmann::ordered_json(*result.failure) : nlohmann::ordered_json(nullptr);
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// On failure the log is left as it was, unsealed, and only the text is returned. The caller must
// hold the log's lock and have fixed the stop point before, since the target and the deadline come
// from there.
std::optional<std::string> seal_annotation_barrier(AnnotationLog& log) {
  std::optional<std::string> failure = barrier_failure(log);
  if (failure) {
    core::write_ops_event("record-mark-barrier", core::OpsFields()
                                                         .number("session", log.generation)
                                                         .number("events", 0)
                                                         .number("batch", 0)
                                                         .flag("sealed", false)
                                                         .text("error", *failure));
    return failure;
  }
  const std::uint64_t batch = count_after_merging(log);
  // Without a deadline the last event's time is used. The watermark is only ever raised here: 4.8
  // s with a deadline of 5.0 s becomes 5.0 s, while 5.3 s stays.
  const MediaTime raise = log.deadline ? *log.deadline : log.last_event_time;
  if (raise > log.watermark) log.watermark = raise;
  log.sealed = true;
  log.session_stopped = true;
  core::write_ops_event("record-mark-barrier", core::OpsFields()
                                                       .number("session", log.generation)
                                                       .number("events", log.events.size())
                                                       .number("batch", batch)
                                                       .number("required", log.barrier_target)
                                                       .number("reported", log.sent_count)
                                                       .decimals("deadline", log.stop_time.seconds(), 3)
                                                       .decimals("watermark", log.watermark.seconds(), 3)
                                                       .flag("sealed", true));
  return std::nullopt;
}

StopResult stop_recording(core::App& app, std::optional<double> front_ms, std::optional<std::uint64_t> last_seq,
                          std::optional<std::uint64_t> session_number) {
  RecordingState& state = app.data.record;
  std::lock_guard release(state.release_lock);
  StopResult result;
  result.path = temp_recording_path_or_empty(*app.platform.folders).string();
  std::shared_ptr<RecordingSession> session =
      take_recording_session(state, session_number.has_value(), session_number.value_or(0));
  // With no session to stop, the answer has 0 seconds, ok and sealed false and no failure text;
  // the path is the working file's, or empty.
  if (!session) {
    core::write_ops_event("record-stop-absent", core::OpsFields());
    return result;
  }
  result.path = session->path;
  // Taken after the release lock was obtained, so releaseMs leaves out the time spent waiting for
  // it.
  const Clock::time_point t0 = Clock::now();
  RecorderState& recorder = *session->recorder;

  (void)fix_stop_point(*session->log->lock(), front_ms, last_seq);

  // The request also wakes a grab thread asleep in wait_recorder_signal. Joining it before the
  // stop time is read means it queues no frame after that time.
  recorder.request_grab_stop();
  if (session->frame_grab_thread.joinable()) session->frame_grab_thread.join();

  MediaTime stop;
  {
    auto record = recorder.lock();
    // Read on the recorder's clock, apart from the log's stop time, which comes from the page's
    // anchors. In a pause the instant of the pause is used, so the stretch since then does not
    // count.
    stop = recording_time(*record, record->paused_at.value_or(Clock::now()));
    record->stop_time = stop;
  }
  result.seconds = stop.seconds();

  const std::optional<std::string> barrier = seal_annotation_barrier(*session->log->lock());

  AudioTotals audio;
  stop_one_source(session->system_sound, audio);
  // A microphone lost during the take leaves the clip whole with the other sound; the page showed it
  // while recording, and the log keeps why.
  AudioTotals mic;
  stop_one_source(session->microphone, mic);
  audio.packets += mic.packets;
  audio.dropped += mic.dropped;
  audio.frames += mic.frames;
  // The microphone's error goes to the session, not into the result, so it alone leaves ok true. A
  // reason noted earlier is kept.
  if (mic.failure && !session->microphone_failure) session->microphone_failure = mic.failure;

  Result<WriterSummary> written = finish_compositor(*session);

  session->stopped = true;
  session->system_sound.reset();
  session->microphone.reset();
  std::uint64_t frames = 0, dropped = 0;
  std::optional<std::string> recorder_failure;
  {
    auto record = recorder.lock();
    // The compositor has ended, so frames still queued will not be written. The counters and the
    // failure are copied out in the same short section.
    record->frame_queue.clear();
    frames = record->frames;
    dropped = record->dropped_frames;
    recorder_failure = record->failure;
  }
  // The guard lives only for this statement, so the log's lock and the recorder's are never held
  // together.
  close_annotation_log(*session->log->lock());

  // Seconds since the session's start with pauses included, unlike result.seconds.
  const double wall = ms_since(session->started_at) / 1000;
  core::OpsFields stop_line;
  stop_line.decimals("seconds", result.seconds, 3).number("frames", frames);
  if (!written) {
    // Without a finished writer the file is not a playable MP4; it goes.
    std::error_code ignored;
    // The error_code form does not throw, so a failed removal leaves the answer unchanged.
    std::filesystem::remove(session->path, ignored);
    result.failure = written.error();
    // The page reads "seconds" above 0 with a failure as a clip it can still play; there is none.
    result.seconds = 0;
    stop_line.number("dropped", dropped).decimals("wall", wall, 3).flag("failed", true).text("error", *result.failure);
  } else {
    // An audio source that failed (a microphone unplugged, the sound server gone) leaves the picture
    // complete and the sound track filled with silence: the clip up to the stop is kept and the page is
    // told why it is not whole.
    result.failure = join_failures(audio.failure, join_failures(recorder_failure, barrier));
    // A disk that filled up kept the clip up to that point only.
    if (written->cut_short) result.seconds = std::min(result.seconds, written->duration.seconds());
    // Covers more than the annotation barrier: an audio or recorder failure also makes it false.
    result.sealed = !result.failure;
    // The writer counts the frames it was handed apart from the repeats it made itself.
    stop_line.number("real", written->frames)
        .number("duplicate", written->duplicates)
        .number("dropped", dropped)
        .decimals("wall", wall, 3)
        .flag("failed", result.failure.has_value())
        .number("audio", audio.packets)
        .number("audio_dropped", audio.dropped)
        .number("audio_frames", audio.frames)
        .decimals("audio_ms", written->audio.ms(), 3)
        .decimals("audio_silent_ms", written->silence.ms(), 3)
        .flag("mic", false)
        .text("mic_note", session->microphone_failure.value_or(""));
    if (audio.failure) stop_line.text("error", *audio.failure);
    // Set for any file the writer finished, including one reported with a failure.
    state.finished_unsaved.store(true);
  }
  core::write_ops_event("record-pipeline-stop", stop_line);
  // A clip of zero length is not ok even when nothing failed.
  result.ok = result.seconds > 0 && !result.failure;

  core::write_ops_event("record-stop", core::OpsFields()
                                           .decimals("seconds", result.seconds, 3)
                                           .number("frames", frames)
                                           .flag("sealed", result.sealed)
                                           .flag("failed", result.failure.has_value())
                                           .flag("flag", session_has_failed(*session))
                                           .decimals("wall", wall, 3)
                                           .decimals("releaseMs", ms_since(t0), 1));
  session.reset();
  return result;
}

}  // namespace tovenix::record
