#pragma once
// The event log of one recording: the live marks as they stand, every accepted change on the
// recording's time line, the clock anchors, and the counters that the commands, the compositor and the
// stop share. One log per recording, behind one mutex held by every caller of the operations below.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ops_fields.h"
#include "marks/mark.h"
#include "record/annotation_doc.h"
#include "record/recording_clock.h"

namespace tovenix::record {

enum class RecorderPhase : std::uint8_t { Prepare = 0, Recording = 1, Paused = 2 };
std::string_view format_recorder_phase(RecorderPhase phase);

struct AnnotationLog {
  AnnotationDoc document;
  std::optional<MediaTime> deadline;
  std::vector<marks::Mark> initial_marks;
  std::vector<AnnotationEvent> events;
  std::uint64_t generation = 0;
  TimeBase frame_slots{1, 1};  // the frames' grid: one slot per frame
  std::uint64_t accepted_count = 0;
  MediaTime last_event_time;
  MediaTime watermark;
  bool sealed = false;
  bool closed = false;
  std::vector<ClockAnchor> anchors;
  std::uint64_t refused_count = 0;
  std::int32_t next_mark_id = 1;
  RecorderPhase phase = RecorderPhase::Recording;
  std::optional<std::string> failure_text;
  double page_time_at_pause = 0;  // page milliseconds
  MediaTime recording_time_at_pause;
  MediaTime stop_time;
  std::uint64_t barrier_target = 0;
  std::uint64_t sent_count = 0;
  bool session_closed = false;
  bool session_stopped = false;
};

// The frames' grid for a frame rate: the rate is clamped to 1..240, 0 counting as 1.
TimeBase frame_slots_for(std::uint32_t fps);

// A new log for a recording that starts at native time `native_sec`, with its first anchor at
// recording time 0. Missing or empty probes give NoProbe: the log is only made with a real anchor.
std::expected<AnnotationLog, ClockError> make_event_log(std::span<const ProbeInput> probes, double native_sec,
                                                        std::vector<marks::Mark> initial_marks,
                                                        TimeBase frame_slots);

// The retake: the marks live now become the initial marks and the log starts over with a new
// generation and a fresh anchor at recording time 0. Nothing changes on a clock error.
std::expected<void, ClockError> start_event_log_over(AnnotationLog& log, std::span<const ProbeInput> probes,
                                                     double native_sec);

// The fields of the "record-mark-late" line for a change at `at` that lands at `landed`.
core::OpsFields late_mark_fields(MediaTime at, MediaTime landed);

// The page time of a change: unchanged, or moved to the watermark's page time when the change is at
// most 250 ms late (the change then shows on the next frame instead of being refused; logged).
double nudge_late_front_ms(const AnnotationLog& log, double page_ms);

// Checks, applies and appends one change stamped with page time `page_ms`; a refusal changes nothing
// but the refused count.
EventOutcome push_timeline_event(AnnotationLog& log, double page_ms, std::int32_t target, EventBody body);

// Collapses the newest events while they are grows or moves of one mark within one frame.
void merge_last_events(AnnotationLog& log);

// How many events would remain if every neighbouring pair were collapsed by the rule above; the events
// themselves are left as they are (the stop reports it).
std::uint64_t count_after_merging(const AnnotationLog& log);

// The compositor's own replay of the log: its copy of the document and how far it has read.
struct SceneCache {
  AnnotationDoc document;
  std::size_t applied = 0;
  std::uint64_t last_sequence = 0;
  MediaTime last_time;
  std::uint64_t generation = 0;
  bool valid = false;
};
void rebuild_doc_from_events(SceneCache& cache, const AnnotationLog& log);

}  // namespace tovenix::record
