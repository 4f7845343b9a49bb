#include "record/annotation_log.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tovenix::record {
namespace {

using marks::PointI;

MediaTime sec(double s) { return MediaTime::from_seconds_double(s); }

// One probe that puts page time 0 at native time 0, so page milliseconds read as recording
// milliseconds; frames at 10 per second.
AnnotationLog make_log(std::vector<marks::Mark> initial = {}) {
  const std::vector<ProbeInput> probes{{0, 0, 0}};
  auto log = make_event_log(probes, 0, std::move(initial), frame_slots_for(10));
  EXPECT_TRUE(log);
  return std::move(*log);
}

marks::PenMark pen() { return marks::PenMark{{{1, 1}}, 2, {}, false, marks::FillStyle::translucent, {}}; }

EventBody add(marks::Mark m) { return AddMark{std::move(m), {}}; }
EventBody grow(std::int32_t x) { return GrowMark{{{x, x}}}; }
EventBody shift(std::int32_t dx, std::int32_t dy) { return EditMark{ShiftBy{dx, dy}}; }

TEST(EventLog, ANewLogNeedsAProbeAndNeverGuessesAnAnchor) {
  // Without probes there is no way to relate the page's clock to the recording's; a guessed anchor
  // would put every change at 0 or never, so the log is not made.
  for (std::vector<ProbeInput> probes : {std::vector<ProbeInput>{}}) {
    auto log = make_event_log(probes, 12.5, {}, frame_slots_for(10));
    ASSERT_FALSE(log);
    EXPECT_EQ(log.error(), ClockError::NoProbe);
  }
}

TEST(EventLog, StartsWithTheInitialMarksAsLiveEntries) {
  marks::EraseMark erase;
  erase.original = true;
  auto log = make_log({pen(), erase, marks::ShapeMark{}});
  ASSERT_EQ(log.document.entries.size(), 3u);
  EXPECT_EQ(log.document.entries[2].id, 3);
  EXPECT_FALSE(std::get<marks::EraseMark>(log.initial_marks[1]).original);
  EXPECT_FALSE(std::get<marks::EraseMark>(log.document.entries[1].mark).original);
  EXPECT_EQ(log.next_mark_id, 4);
  EXPECT_EQ(log.phase, RecorderPhase::Recording);
  EXPECT_EQ(log.anchors.size(), 1u);
  EXPECT_GT(make_log().generation, log.generation);
  EXPECT_EQ(make_log().next_mark_id, 1);
}

TEST(EventLog, RefusesInOrderAndCountsOnlyTheRefusal) {
  struct Case {
    const char* name;
    void (*prepare)(AnnotationLog&);
    double page_ms;
    EventBody body;
    std::int32_t target;
    EventRejection expected;
  };
  const Case cases[] = {
      {"closed before everything", [](AnnotationLog& l) { l.closed = true, l.sealed = true; }, 1000, add(pen()), 9,
       EventRejection::SessionClosed},
      {"no sequence number left", [](AnnotationLog& l) {
         l.accepted_count = std::numeric_limits<std::uint64_t>::max();
         l.sealed = true;
       }, 1000, add(pen()), 9, EventRejection::Replay},
      {"sealed", [](AnnotationLog& l) { l.sealed = true; }, 1000, add(pen()), 9, EventRejection::PastDeadline},
      {"after the deadline", [](AnnotationLog& l) { l.deadline = sec(0.5), l.watermark = sec(2); }, 1000, add(pen()), 9,
       EventRejection::PastDeadline},
      {"behind the watermark", [](AnnotationLog& l) { l.watermark = sec(1.5), l.last_event_time = sec(2); }, 1000,
       add(pen()), 9, EventRejection::PastWatermark},
      {"before the last event by 10 ns", [](AnnotationLog& l) { l.last_event_time = sec(1.00000001); }, 1000,
       add(pen()), 9, EventRejection::TimeWentBack},
      {"unknown target", [](AnnotationLog&) {}, 1000, shift(1, 1), 9, EventRejection::UnknownTarget},
      {"duplicate id", [](AnnotationLog&) {}, 1000, add(pen()), 1, EventRejection::DuplicateId},
      {"undo with nothing to undo", [](AnnotationLog&) {}, 1000, UndoStep{}, 0, EventRejection::NothingToUndo},
      {"grow a line", [](AnnotationLog&) {}, 1000, grow(1), 2, EventRejection::SnapshotRequired},
  };
  for (const Case& c : cases) {
    auto log = make_log({pen(), marks::LineMark{}});
    c.prepare(log);
    const auto accepted = log.accepted_count;
    auto result = push_timeline_event(log, c.page_ms, c.target, c.body);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.expected) << c.name;
    EXPECT_EQ(log.refused_count, 1u) << c.name;
    EXPECT_EQ(log.accepted_count, accepted) << c.name;
    EXPECT_TRUE(log.events.empty()) << c.name;
    EXPECT_EQ(log.document.entries.size(), 2u) << c.name;
  }
}

TEST(EventLog, AcceptsAChangeWithinTheTimeSlack) {
  auto log = make_log();
  log.last_event_time = MediaTime::from_ns(1'000'000'001);  // a nanosecond after the change
  ASSERT_TRUE(push_timeline_event(log, 1000, 1, add(pen())));
  EXPECT_EQ(log.accepted_count, 1u);
  EXPECT_EQ(log.events[0].sequence, 1u);
  EXPECT_EQ(log.events[0].time, sec(1.0));
  EXPECT_EQ(log.events[0].generation, log.generation);
}

TEST(EventLog, NudgesAChangeAtMostAQuarterSecondLate) {
  auto log = make_log();
  log.watermark = sec(3.0);
  // 200 ms late: moved onto the watermark and logged.
  const double nudged = nudge_late_front_ms(log, 2800);
  EXPECT_DOUBLE_EQ(nudged, 3000);
  EXPECT_EQ(late_mark_fields(sec(2.8), sec(3.0)).str(), "\"at\":2.800,\"landed\":3.000,\"ms\":200.0");
  ASSERT_TRUE(push_timeline_event(log, nudged, 1, add(pen())));
  EXPECT_EQ(log.events[0].time, sec(3.0));
  // Exactly 250 ms late is still moved; 300 ms late is left alone and then refused.
  EXPECT_DOUBLE_EQ(nudge_late_front_ms(log, 2750), 3000);
  EXPECT_EQ(nudge_late_front_ms(log, 2700), 2700);
  auto late = push_timeline_event(log, 2700, 2, add(pen()));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), EventRejection::PastWatermark);
  // Not late at all: unchanged.
  EXPECT_EQ(nudge_late_front_ms(log, 3100), 3100);
}

TEST(EventLog, MergesGrowsAndMovesOfOneMarkWithinAFrame) {
  auto log = make_log();
  ASSERT_TRUE(push_timeline_event(log, 1000, 1, add(pen())));
  for (double t : {1010.0, 1020.0, 1030.0}) ASSERT_TRUE(push_timeline_event(log, t, 1, grow(static_cast<int>(t))));
  ASSERT_EQ(log.events.size(), 2u);
  const auto& merged = std::get<GrowMark>(log.events[1].body);
  EXPECT_EQ(merged.samples, (Samples{{1010, 1010}, {1020, 1020}, {1030, 1030}}));
  EXPECT_EQ(log.events[1].sequence, 4u);
  EXPECT_EQ(log.events[1].time, sec(1.03));
  EXPECT_EQ(log.accepted_count, 4u);
  EXPECT_EQ(log.document.undo_stack.size(), 2u);  // the add's and one for all three grows

  // Moves merge into one shift; the next frame starts a new event.
  ASSERT_TRUE(push_timeline_event(log, 1040, 1, shift(2, 3)));
  ASSERT_TRUE(push_timeline_event(log, 1050, 1, shift(-1, 4)));
  ASSERT_TRUE(push_timeline_event(log, 1100, 1, shift(5, 5)));
  ASSERT_EQ(log.events.size(), 4u);
  const auto& moved = std::get<ShiftBy>(std::get<EditMark>(log.events[2].body).edit);
  EXPECT_EQ(moved.dx, 1);
  EXPECT_EQ(moved.dy, 7);
}

TEST(EventLog, ABoundaryOrAnotherMarkStopsTheMerge) {
  auto log = make_log({pen(), pen()});
  ASSERT_TRUE(push_timeline_event(log, 1000, 1, grow(1)));
  ASSERT_TRUE(push_timeline_event(log, 1010, 0, shift(0, 0)));
  ASSERT_TRUE(push_timeline_event(log, 1020, 1, grow(2)));
  ASSERT_TRUE(push_timeline_event(log, 1030, 2, grow(3)));
  EXPECT_EQ(log.events.size(), 4u);
  EXPECT_EQ(log.document.undo_stack.size(), 3u);  // the boundary has none
}

TEST(EventLog, UndoTakesBackTheNewestGroupWhole) {
  auto log = make_log();
  ASSERT_TRUE(push_timeline_event(log, 100, 1, add(pen())));  // before any group: undone alone
  ASSERT_TRUE(push_timeline_event(log, 200, 0, shift(0, 0)));
  ASSERT_TRUE(push_timeline_event(log, 300, 2, add(pen())));
  ASSERT_TRUE(push_timeline_event(log, 400, 2, shift(4, 4)));
  ASSERT_TRUE(push_timeline_event(log, 500, 1, DeleteMark{}));
  ASSERT_TRUE(push_timeline_event(log, 600, 0, UndoStep{}));
  EXPECT_TRUE(std::holds_alternative<UndoGroup>(log.events.back().body));
  // The whole group is gone: mark 2 no longer exists, mark 1 is live again.
  ASSERT_EQ(log.document.entries.size(), 1u);
  EXPECT_EQ(log.document.entries[0].id, 1);
  EXPECT_TRUE(log.document.entries[0].live);
  ASSERT_TRUE(push_timeline_event(log, 700, 0, UndoStep{}));
  EXPECT_TRUE(log.document.entries.empty());
  auto nothing = push_timeline_event(log, 800, 0, UndoStep{});
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), EventRejection::NothingToUndo);
}

// The video replays the merged log from the start; what it shows after an undo must be what the log's
// own document (and the page) show. A mark moved there and back within one frame merges into a zero
// move, which must stay a move of that mark and not open a group of its own.
TEST(EventLog, AMoveThereAndBackInOneFrameReplaysAsAMoveAndNotAsAGroup) {
  auto log = make_log();
  ASSERT_TRUE(push_timeline_event(log, 100, 0, shift(0, 0)));
  ASSERT_TRUE(push_timeline_event(log, 110, 1, add(pen())));
  ASSERT_TRUE(push_timeline_event(log, 200, 1, shift(5, 0)));
  ASSERT_TRUE(push_timeline_event(log, 210, 1, shift(-5, 0)));
  ASSERT_TRUE(push_timeline_event(log, 350, 1, shift(3, 0)));
  ASSERT_TRUE(push_timeline_event(log, 450, 0, UndoStep{}));
  ASSERT_EQ(log.events.size(), 5u);  // the first two moves merged into one of (0, 0)
  EXPECT_TRUE(collect_live_marks(log.document).empty());

  AnnotationDoc replay = make_doc_from_marks({});
  for (const AnnotationEvent& event : log.events) ASSERT_TRUE(apply_event(replay, event));
  EXPECT_TRUE(collect_live_marks(replay).empty()) << "the video still shows the mark the user took back";
}

// Bytes of text rasters the log holds: in its events, its marks, its undo records and its opening marks.
std::size_t raster_bytes_held(const AnnotationLog& log) {
  const auto of = [](const marks::Mark& mark) {
    const auto* text = std::get_if<marks::TextMark>(&mark);
    return text ? text->pixels.size() : std::size_t{0};
  };
  std::size_t bytes = 0;
  for (const marks::Mark& mark : log.initial_marks) bytes += of(mark);
  for (const DocEntry& entry : log.document.entries) bytes += of(entry.mark);
  for (const UndoRecord& record : log.document.undo_stack)
    if (record.before) bytes += of(record.before->mark);
  for (const AnnotationEvent& event : log.events) {
    if (const auto* added = std::get_if<AddMark>(&event.body)) bytes += of(added->mark);
    if (const auto* text = std::get_if<SetText>(&event.body)) bytes += text->raster.size();
    if (const auto* edit = std::get_if<EditMark>(&event.body))
      if (const auto* reshape = std::get_if<ReshapeTo>(&edit->edit)) bytes += of(reshape->mark);
  }
  return bytes;
}

marks::TextMark text_at(std::int32_t x, std::int32_t y) {
  marks::TextMark text;
  text.x = x, text.y = y, text.width = 200, text.height = 100;
  text.pixels.resize(std::size_t{text.width} * text.height * 4);
  for (std::size_t i = 0; i < text.pixels.size(); ++i) text.pixels[i] = static_cast<std::uint8_t>(i * 7 / 5);
  return text;
}

// A text or watermark dragged across the recording: every frame brings the mark again at its new
// place (the page's reshape, with its raster) or a move. The log keeps the raster once for the mark
// and once for the change that made it, however long the drag lasts, and undo and replay still find
// the raster where it belongs.
TEST(EventLog, ADragOfARasterMarkHoldsItsRasterOnceHoweverLongItLasts) {
  auto log = make_log();
  const std::size_t raster = text_at(0, 0).pixels.size();
  ASSERT_TRUE(push_timeline_event(log, 100, 1, add(text_at(10, 10))));
  ASSERT_TRUE(push_timeline_event(log, 150, 0, shift(0, 0)));
  double at = 200;
  for (std::int32_t step = 1; step <= 60; ++step, at += 100)
    ASSERT_TRUE(push_timeline_event(log, at, 1, EditMark{ReshapeTo{{}, text_at(10 + step, 10)}}));
  for (std::int32_t step = 1; step <= 60; ++step, at += 100) ASSERT_TRUE(push_timeline_event(log, at, 1, shift(0, 1)));
  EXPECT_LE(raster_bytes_held(log), 2 * raster);

  const marks::TextMark dragged = std::get<marks::TextMark>(log.document.entries[0].mark);
  EXPECT_EQ(dragged.x, 70);
  EXPECT_EQ(dragged.y, 70);
  EXPECT_EQ(dragged.pixels, text_at(0, 0).pixels);
  AnnotationDoc replay = make_doc_from_marks({});
  for (const AnnotationEvent& event : log.events) ASSERT_TRUE(apply_event(replay, event));
  EXPECT_EQ(collect_live_marks(replay), collect_live_marks(log.document));

  // A new raster (the text changed) is kept, and undo takes the drag back to the raster's first place.
  marks::TextMark retyped = text_at(70, 70);
  retyped.pixels[0] ^= 0xff;
  ASSERT_TRUE(push_timeline_event(log, at, 1, EditMark{ReshapeTo{{}, retyped}}));
  EXPECT_EQ(std::get<marks::TextMark>(log.document.entries[0].mark).pixels, retyped.pixels);
  ASSERT_TRUE(push_timeline_event(log, at + 100, 0, UndoStep{}));
  EXPECT_EQ(collect_live_marks(log.document).at(0).second, marks::Mark{text_at(10, 10)});
  AnnotationDoc again = make_doc_from_marks({});
  for (const AnnotationEvent& event : log.events) ASSERT_TRUE(apply_event(again, event));
  EXPECT_EQ(collect_live_marks(again), collect_live_marks(log.document));
}

TEST(EventLog, StartingOverKeepsTheLiveMarksAndTakesANewGeneration) {
  auto log = make_log({pen()});
  ASSERT_TRUE(push_timeline_event(log, 100, 5, add(marks::ShapeMark{})));
  ASSERT_TRUE(push_timeline_event(log, 200, 1, DeleteMark{}));
  log.watermark = sec(4);
  log.sealed = true;
  const auto old_generation = log.generation;
  const std::vector<ProbeInput> none;
  auto refused = start_event_log_over(log, none, 9);
  ASSERT_FALSE(refused);
  EXPECT_EQ(log.events.size(), 2u);  // unchanged
  const std::vector<ProbeInput> probes{{5000, 5000, 9}};
  ASSERT_TRUE(start_event_log_over(log, probes, 9));
  EXPECT_GT(log.generation, old_generation);
  EXPECT_TRUE(log.events.empty());
  ASSERT_EQ(log.initial_marks.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<marks::ShapeMark>(log.initial_marks[0]));
  EXPECT_EQ(log.document.entries[0].id, 1);
  EXPECT_EQ(log.next_mark_id, 2);
  EXPECT_EQ(log.watermark, MediaTime{});
  EXPECT_FALSE(log.sealed);
  EXPECT_EQ(recording_time_of_page(log.anchors, 6000), sec(1.0));
}

TEST(SceneCache, ReplayingTheLogEndsWhereAcceptanceDid) {
  auto log = make_log({pen()});
  ASSERT_TRUE(push_timeline_event(log, 100, 0, shift(0, 0)));
  ASSERT_TRUE(push_timeline_event(log, 150, 2, add(marks::ShapeMark{})));
  ASSERT_TRUE(push_timeline_event(log, 300, 1, grow(7)));
  ASSERT_TRUE(push_timeline_event(log, 500, 2, shift(3, 3)));
  ASSERT_TRUE(push_timeline_event(log, 700, 1, DeleteMark{}));
  SceneCache cache;
  rebuild_doc_from_events(cache, log);
  EXPECT_TRUE(cache.valid);
  EXPECT_EQ(cache.generation, log.generation);
  EXPECT_EQ(collect_live_marks(cache.document).size(), 1u);
  for (const auto& event : log.events) ASSERT_TRUE(apply_event(cache.document, event));
  const auto replayed = collect_live_marks(cache.document);
  const auto accepted = collect_live_marks(log.document);
  ASSERT_EQ(replayed.size(), accepted.size());
  ASSERT_EQ(replayed.size(), 1u);
  EXPECT_EQ(replayed[0].first, 2);
  EXPECT_EQ(replayed[0].second, accepted[0].second);
  EXPECT_EQ(std::get<marks::ShapeMark>(replayed[0].second).x, 3u);
}

TEST(EventLog, NamesAreWrittenAsTheyStand) {
  EXPECT_EQ(format_event_rejection(EventRejection::PastDeadline), "PastDeadline");
  EXPECT_EQ(format_event_rejection(EventRejection::BarrierBehind), "BarrierBehind");
  EXPECT_EQ(format_event_rejection(EventRejection::StaleSession), "StaleSession");
  EXPECT_EQ(format_recorder_phase(RecorderPhase::Paused), "Paused");
  EXPECT_EQ(frame_slots_for(0), frame_base(1));
  EXPECT_EQ(frame_slots_for(1000), frame_base(240));
}

}  // namespace
}  // namespace tovenix::record
