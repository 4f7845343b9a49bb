/*
 * Keeps the accepted mark changes of one recording in step with the document they produce. A
 * change enters through push_timeline_event, which turns its page time into recording time, checks
 * it against the log's flags and time limits, applies it to the document, appends it and then
 * folds it into its neighbour where both belong to one frame. A new log and a retake share
 * reset_timeline, and each takes a fresh generation. rebuild_doc_from_events gives a replaying
 * reader the same starting document, so running the events over it follows the path that
 * acceptance took.
 */
#include "record/annotation_log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "base/numeric.h"
#include "core/ops_log.h"

namespace tovenix::record {
namespace {

// Times within 1 ns count as equal in later_than. A time turned into page milliseconds and back,
// as a nudged one is, may return a rounding step short of the watermark and must still pass.
constexpr MediaTime kTimeSlack = MediaTime::from_ns(1);
constexpr MediaTime kLateNudgeLimit = MediaTime::from_ms(250);

// Every new log and every retake takes the next generation, so events and frames of an earlier take
// are never mistaken for the current one's.
std::uint64_t next_log_generation() {
  // Starts at 1, so a made log never shares generation 0 with a default AnnotationLog or
  // SceneCache. Atomic, because separate logs do not share a mutex.
  static std::atomic<std::uint64_t> counter{1};
  return counter.fetch_add(1);
}

// An erase of the captured picture itself has no meaning on a live recording: it erases the marks only.
std::vector<marks::Mark> without_original_erase(std::vector<marks::Mark> list) {
  for (auto& mark : list)
    if (auto* erase = std::get_if<marks::EraseMark>(&mark)) erase->original = false;
  return list;
}

// An empty document gives 1, which keeps 0 free for the group boundary; marks 1, 2 and 3 give 4.
// The largest int32 is returned as it is, since adding 1 would overflow.
std::int32_t next_id_after(const AnnotationDoc& doc) {
  std::int32_t largest = 0;
  for (const DocEntry& e : doc.entries)
    if (e.live) largest = std::max(largest, e.id);
  return largest == std::numeric_limits<std::int32_t>::max() ? largest : largest + 1;
}

// The log's state with the given marks and nothing recorded yet; anchors, phase and generation are
// the caller's.
void reset_timeline(AnnotationLog& log, std::vector<marks::Mark> initial_marks) {
  // The filter runs before the document is built, so the document and initial_marks start from the
  // same list. A replay begins at initial_marks and would drift from acceptance otherwise.
  log.initial_marks = without_original_erase(std::move(initial_marks));
  log.document = make_doc_from_marks(log.initial_marks);
  log.events.clear();
  log.deadline.reset();
  log.accepted_count = 0;
  log.last_event_time = {};
  log.watermark = {};
  log.refused_count = 0;
  log.page_time_at_pause = 0;
  log.recording_time_at_pause = {};
  log.stop_time = {};
  log.barrier_target = 0;
  log.sent_count = 0;
  log.sealed = log.closed = log.session_closed = log.session_stopped = false;
  log.failure_text.reset();
  // Reads the new document, so it has to follow the assignment above.
  log.next_mark_id = next_id_after(log.document);
  log.phase = RecorderPhase::Recording;
}

// `a` lies later than `b` by more than the slack (a time at the end of the range never does).
bool later_than(MediaTime a, MediaTime b) { return b < MediaTime::max() - kTimeSlack && a > b + kTimeSlack; }

// The order decides which reason is reported: a closed log says SessionClosed even when it is
// sealed too. Equal times pass, so several changes may share one instant, and the slack lets a
// time lie up to 1 ns before the previous one.
std::optional<EventRejection> timeline_refusal(const AnnotationLog& log, MediaTime r) {
  if (log.closed) return EventRejection::SessionClosed;
  // The next sequence is accepted_count + 1, which would wrap to 0 here.
  if (log.accepted_count == std::numeric_limits<std::uint64_t>::max()) return EventRejection::Replay;
  if (log.sealed) return EventRejection::PastDeadline;
  if (log.deadline && later_than(r, *log.deadline)) return EventRejection::PastDeadline;
  if (later_than(log.watermark, r)) return EventRejection::PastWatermark;
  if (later_than(log.last_event_time, r)) return EventRejection::TimeWentBack;
  return std::nullopt;
}

// Only neighbours with the same generation, target and frame slot merge, and only grow with grow
// or move with move. At 30 slots a second, 40 ms and 60 ms both fall in slot 1, while 70 ms falls
// in slot 2.
bool mergeable(const AnnotationEvent& a, const AnnotationEvent& b, TimeBase frame_slots) {
  // A boundary is itself a shift, so two in a row would pass the tests below. Each must stay in
  // the log for a replay to open the same undo groups.
  if (is_group_boundary(a) || is_group_boundary(b)) return false;
  if (a.generation != b.generation || a.target != b.target) return false;
  if (to_ticks_floor(a.time, frame_slots) != to_ticks_floor(b.time, frame_slots)) return false;
  const bool grows = std::holds_alternative<GrowMark>(a.body) && std::holds_alternative<GrowMark>(b.body);
  auto is_shift = [](const EventBody& body) {
    const auto* edit = std::get_if<EditMark>(&body);
    return edit && std::holds_alternative<ShiftBy>(edit->edit);
  };
  return grows || (is_shift(a.body) && is_shift(b.body));
}

// Needs a pair that mergeable accepted; std::get throws on any other. Points are appended in
// drawing order and moves add up: (3, 0) then (2, -1) becomes (5, -1), summed in 64 bits and
// saturated.
void fold_into(AnnotationEvent& a, AnnotationEvent&& b) {
  if (auto* grow = std::get_if<GrowMark>(&a.body)) {
    auto& more = std::get<GrowMark>(b.body).samples;
    grow->samples.insert(grow->samples.end(), more.begin(), more.end());
  } else {
    auto& shift = std::get<ShiftBy>(std::get<EditMark>(a.body).edit);
    const auto& by = std::get<ShiftBy>(std::get<EditMark>(b.body).edit);
    shift.dx = num::saturate_int<std::int32_t>(std::int64_t{shift.dx} + by.dx);
    shift.dy = num::saturate_int<std::int32_t>(std::int64_t{shift.dy} + by.dy);
  }
  // The merged event carries the newer stamp, so the last event's sequence still equals
  // accepted_count. Folding 4 and 5 leaves 5, and sequences in the list may therefore skip
  // numbers.
  a.time = b.time;
  a.sequence = b.sequence;
}

}  // namespace

std::string_view format_recorder_phase(RecorderPhase phase) {
  switch (phase) {
    case RecorderPhase::Prepare: return "Prepare";
    case RecorderPhase::Recording: return "Recording";
    case RecorderPhase::Paused: return "Paused";
  }
  return "Prepare";
}

TimeBase frame_slots_for(std::uint32_t fps) { return frame_base(std::clamp<std::uint32_t>(fps, 1, 240)); }

std::expected<AnnotationLog, ClockError> make_event_log(std::span<const ProbeInput> probes, double native_sec,
                                                        std::vector<marks::Mark> initial_marks,
                                                        TimeBase frame_slots) {
  AnnotationLog log;
  if (auto anchored = add_clock_anchor(log.anchors, probes, native_sec, MediaTime{}); !anchored)
    return std::unexpected(anchored.error());
  reset_timeline(log, std::move(initial_marks));
  log.generation = next_log_generation();
  log.frame_slots = frame_slots;
  return log;
}

std::expected<void, ClockError> start_event_log_over(AnnotationLog& log, std::span<const ProbeInput> probes,
                                                     double native_sec) {
  // Anchored in a local list first, so a clock error returns with the log untouched.
  std::vector<ClockAnchor> anchors;
  if (auto anchored = add_clock_anchor(anchors, probes, native_sec, MediaTime{}); !anchored)
    return std::unexpected(anchored.error());
  // Collected before reset_timeline replaces the document. Ids are not carried over: live marks 2
  // and 5 become 1 and 2 in the new take. frame_slots stays as it was.
  std::vector<marks::Mark> live;
  for (auto& [id, mark] : collect_live_marks(log.document)) live.push_back(std::move(mark));
  reset_timeline(log, std::move(live));
  log.anchors = std::move(anchors);
  log.generation = next_log_generation();
  return {};
}

core::OpsFields late_mark_fields(MediaTime at, MediaTime landed) {
  return core::OpsFields()
      .decimals("at", at.seconds(), 3)
      .decimals("landed", landed.seconds(), 3)
      .decimals("ms", (landed - at).ms(), 1);
}

// Only computes a time; the log is not changed. With the watermark at 5.000 s, a change at 4.900 s
// moves to 5.000 s, while one at 4.700 s is 300 ms late, keeps its time and is then refused by
// timeline_refusal.
double nudge_late_front_ms(const AnnotationLog& log, double page_ms) {
  const MediaTime r = recording_time_of_page(log.anchors, page_ms);
  if (r == MediaTime::max()) return page_ms;  // a page time past any recording
  const MediaTime w = log.watermark;
  if (!later_than(w, r) || w - r > kLateNudgeLimit) return page_ms;
  core::write_ops_event("record-mark-late", late_mark_fields(r, w));
  return page_time_of_recording(log.anchors, w);
}

EventOutcome push_timeline_event(AnnotationLog& log, double page_ms, std::int32_t target, EventBody body) {
  const MediaTime r = recording_time_of_page(log.anchors, page_ms);
  if (auto refusal = timeline_refusal(log, r)) {
    ++log.refused_count;
    return std::unexpected(*refusal);
  }
  // An undo reaches the log as a group undo: replaying the log then takes back what the user saw go.
  if (std::holds_alternative<UndoStep>(body)) body = UndoGroup{};
  // A dragged text brings its raster again every frame; the log keeps the one the mark has.
  refer_to_kept_raster(log.document, target, body);
  // Built after both rewrites of the body, so the document is changed by the very event that a
  // replay will read. The sequence is only taken once apply_event succeeds, so a refused change
  // uses up no number.
  AnnotationEvent event{std::move(body), log.generation, log.accepted_count + 1, r, target};
  if (auto applied = apply_event(log.document, event); !applied) {
    ++log.refused_count;
    return applied;
  }
  // Counts accepted changes, not stored events: merging shortens the list but never lowers this.
  log.accepted_count = event.sequence;
  log.last_event_time = r;
  log.events.push_back(std::move(event));
  merge_last_events(log);
  return {};
}

// Call it right after a change is applied and appended, while the newest undo record still belongs
// to the newest event; the pop below relies on that.
void merge_last_events(AnnotationLog& log) {
  while (log.events.size() >= 2) {
    AnnotationEvent& a = log.events[log.events.size() - 2];
    AnnotationEvent& b = log.events.back();
    if (!mergeable(a, b, log.frame_slots)) return;
    fold_into(a, std::move(b));
    log.events.pop_back();
    // B's undo record goes: A's record, taken before A, covers both.
    if (!log.document.undo_stack.empty()) log.document.undo_stack.pop_back();
  }
}

// Applies no event itself: it sets the cache to the state before the first one, and applied = 0
// makes the reader start at events[0]. The copied generation ties the cache to this take.
void rebuild_doc_from_events(SceneCache& cache, const AnnotationLog& log) {
  cache.document = make_doc_from_marks(log.initial_marks);
  cache.applied = 0;
  cache.last_sequence = 0;
  cache.last_time = {};
  cache.generation = log.generation;
  cache.valid = true;
}

// Counts the events that start a run. Folding keeps kind, target, generation and slot, so
// comparing the stored neighbours gives the same answer as merging: grow, grow, move of one mark
// in one frame count as 2.
std::uint64_t count_after_merging(const AnnotationLog& log) {
  std::uint64_t count = 0;
  for (std::size_t i = 0; i < log.events.size(); ++i) {
    if (i == 0 || !mergeable(log.events[i - 1], log.events[i], log.frame_slots)) ++count;
  }
  return count;
}

}  // namespace tovenix::record
