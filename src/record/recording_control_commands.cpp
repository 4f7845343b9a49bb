#include "record/recording_control_commands.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "record/audio_source.h"
#include "record/rec_passthrough.h"
#include "record/recorder_state.h"
#include "record/recording_slot.h"

namespace tovenix::record {

namespace {

using core::CommandContext;
using core::Reply;

// The running session under its slot lock, checked for a recorder failure and a closed log. The log's
// lock is not kept: the commands take it and the recorder's lock one after the other, never both.
Result<RunningSession> check_session(CommandContext& ctx, std::uint64_t session) {
  Result<RunningSession> running = find_running_session(ctx.app.data.record, session);
  if (!running) return running;
  RecordingSession& s = running->session();
  if (std::optional<std::string> failure = s.recorder->lock()->failure) return fail(*failure);
  if (s.log->lock()->session_closed) return fail("The recording session is closed.");
  return running;
}

// The instant at which the frame clock reads `recording`, never later than now; now when that time lies
// past any instant the clock can show.
RecorderInstant pause_instant(const RecorderRecord& record, MediaTime recording) {
  const RecorderInstant now = RecorderClock::now();
  const RecorderInstant base = record.started_at + record.paused_total;
  const auto offset = std::chrono::duration_cast<RecorderClock::duration>(std::max(recording, MediaTime{}).duration());
  if (offset > RecorderInstant::max() - base) return now;
  return std::min(now, base + offset);
}

std::string phase_refusal(RecorderPhase phase) {
  return "The recorder is not ready for that yet (" + std::string(format_recorder_phase(phase)) + ").";
}

std::string clock_refusal(ClockError error) {
  return "The annotation clock could not be built (" + std::string(format_clock_error(error)) + ").";
}

void for_each_source(RecordingSession& s, auto&& work) {
  if (s.system_sound) work(*s.system_sound);
  if (s.microphone) work(*s.microphone);
}

Result<Reply> record_pause(CommandContext& ctx, std::uint64_t session, std::optional<double> front_ms) {
  Result<RunningSession> running = check_session(ctx, session);
  if (!running) return fail(running.error());
  RecordingSession& s = running->session();
  MediaTime pause_at;
  {
    auto log = s.log->lock();
    if (log->phase != RecorderPhase::Recording) return fail(phase_refusal(log->phase));
    const double page_ms = front_ms.value_or(native_clock_now() * 1000);
    log->page_time_at_pause = page_ms;
    log->recording_time_at_pause = recording_time_of_page(log->anchors, page_ms);
    log->phase = RecorderPhase::Paused;
    pause_at = log->recording_time_at_pause;
  }
  {
    // The frames stop at the instant the user paused, not when this command arrived (the page sends it
    // after flushing its marks): both clocks stand at the same recording time, and the marks after a
    // resume land where the frames do.
    auto record = s.recorder->lock();
    if (!record->paused_at) record->paused_at = pause_instant(*record, pause_at);
  }
  for_each_source(s, [](AudioSourceHandle& source) { source.set_paused(true); });
  s.recorder->wake();
  return Reply::null();
}

// The probes as sent. An empty list is no different from a missing one: both are refused by the
// clock (NoProbe) rather than replaced by an anchor guessed from the host's own clock, which would put
// every later change at the wrong time.
std::span<const ProbeInput> probes_of(const std::optional<std::vector<ProbeInput>>& probes) {
  if (!probes) return {};
  return *probes;
}

Result<Reply> record_resume(CommandContext& ctx, std::uint64_t session, std::optional<std::vector<ProbeInput>> probes) {
  Result<RunningSession> running = check_session(ctx, session);
  if (!running) return fail(running.error());
  RecordingSession& s = running->session();
  const double now_native = native_clock_now();
  {
    auto log = s.log->lock();
    if (log->phase != RecorderPhase::Paused) return fail(phase_refusal(log->phase));
    if (auto added = add_clock_anchor(log->anchors, probes_of(probes), now_native, log->recording_time_at_pause);
        !added) {
      return fail(clock_refusal(added.error()));
    }
    log->phase = RecorderPhase::Recording;
  }
  {
    auto record = s.recorder->lock();
    if (record->paused_at) {
      record->paused_total += RecorderClock::now() - *record->paused_at;
      record->paused_at.reset();
    }
  }
  for_each_source(s, [](AudioSourceHandle& source) { source.set_paused(false); });
  s.recorder->wake();
  return Reply::null();
}

Result<Reply> record_retake(CommandContext& ctx, std::uint64_t session, std::optional<std::vector<ProbeInput>> probes) {
  Result<RunningSession> running = check_session(ctx, session);
  if (!running) return fail(running.error());
  RecordingSession& s = running->session();
  const double now_native = native_clock_now();
  if (auto restarted = start_event_log_over(*s.log->lock(), probes_of(probes), now_native); !restarted) {
    return fail(clock_refusal(restarted.error()));
  }
  {
    auto record = s.recorder->lock();
    record->started_at = RecorderClock::now();
    record->paused_at.reset();
    record->paused_total = {};
    record->frame_queue.clear();
    record->frames = 0;
    record->dropped_frames = 0;
    record->last_frame_time.reset();
    record->retake_epoch += 1;
  }
  for_each_source(s, [](AudioSourceHandle& source) {
    source.set_paused(false);
    source.raise_epoch();
  });
  s.recorder->wake();
  return Reply::null();
}

Result<Reply> record_status(CommandContext& ctx) {
  nlohmann::ordered_json out;
  auto slot = ctx.app.data.record.recording_slot.lock();
  if (!slot->session) {
    out["live"] = false;
    out["frames"] = 0;
    out["elapsed"] = 0.0;
    out["failed"] = false;
    return Reply::json(out.dump());
  }
  RecordingSession& s = *slot->session;
  std::uint64_t frames = 0;
  MediaTime elapsed;
  bool overlay_left_out = false;
  {
    auto record = s.recorder->lock();
    frames = record->frames;
    overlay_left_out = record->overlay_left_out;
    elapsed = recording_time(*record, record->paused_at.value_or(RecorderClock::now()));
  }
  out["live"] = true;
  out["frames"] = frames;
  out["elapsed"] = elapsed.seconds();
  out["failed"] = session_has_failed(s);
  const std::optional<std::string_view> missing = missing_sound(s);
  out["soundNote"] = missing ? nlohmann::ordered_json(*missing) : nlohmann::ordered_json(nullptr);
  out["overlayLeftOut"] = overlay_left_out;
  return Reply::json(out.dump());
}

Result<Reply> record_probe(CommandContext&, double front_before_ms) {
  nlohmann::ordered_json out;
  out["frontBeforeMs"] = front_before_ms;
  out["nativeSec"] = native_clock_now();
  return Reply::json(out.dump());
}

Result<Reply> set_rec_passthrough_command(CommandContext& ctx, bool on, std::optional<StageRect> hole,
                                          std::vector<StageRect> chrome, std::optional<bool> drawing,
                                          std::optional<bool> dragging, std::vector<StageRect> shown) {
  set_rec_passthrough(ctx.app, on, hole, {std::move(chrome), std::move(shown)}, drawing.value_or(false),
                      dragging.value_or(false));
  return Reply::null();
}

// A page's diagnostic stage, as one log line.
Reply record_front_stage(CommandContext&, const std::string& stage, const std::optional<std::string>& detail) {
  core::write_ops_event("record-front", core::OpsFields().text("stage", stage).text("detail", detail.value_or("")));
  return Reply::null();
}

}  // namespace

Status add_recording_control_commands(core::CommandRegistry& registry) {
  return core::all_added({registry.add("record_pause", &record_pause), registry.add("record_resume", &record_resume),
                          registry.add("record_retake", &record_retake), registry.add("record_status", &record_status),
                          registry.add("record_probe", &record_probe), registry.add("record_front_stage", &record_front_stage),
                          registry.add("set_rec_passthrough", &set_rec_passthrough_command)});
}

}  // namespace tovenix::record
