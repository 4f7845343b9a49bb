#pragma once
// The marks drawn live on a recording, as the host keeps them: each with its id and the samples the
// page sent, an undo stack grouped by user action, and the changes (events) that edit them. The same
// code applies an event when it is accepted and when the compositor replays the log into frames, so a
// replay always ends where acceptance did.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "record/media_time.h"
#include "marks/mark.h"

namespace tovenix::record {

using Samples = std::vector<marks::PointI>;

struct DocEntry {
  Samples samples;  // device pixels from the recorded area's top-left corner
  marks::Mark mark;
  std::int32_t id = 0;
  bool live = true;
};

struct UndoRecord {
  std::optional<std::uint64_t> group;
  std::optional<DocEntry> before;  // absent when the change created the mark
  std::int32_t id = 0;
  // The change left the mark's text raster as it was: `before` holds none and takes the entry's own
  // back when it is restored (undo runs newest first, so the entry then has that raster again).
  bool raster_kept = false;
};

struct AnnotationDoc {
  std::optional<std::uint64_t> current_group;
  std::vector<DocEntry> entries;  // in order of creation; ids unique, deleted ones included
  std::vector<UndoRecord> undo_stack;  // newest last
  std::uint64_t group_counter = 0;
};

// A restyle as the host applies it; each field is optional and only the set ones change the mark.
struct StyleChange {
  std::optional<std::uint32_t> stroke, radius, amount;
  std::optional<marks::Rgba> color;
  std::optional<bool> highlight;
  std::optional<marks::ShapeKind> shape;
  std::optional<marks::CoverMode> mode;
  std::optional<marks::FillStyle> fill;
  std::optional<marks::FillStyle> blend;  // translucent or multiply
  std::optional<marks::StepSeries> series;
  std::optional<marks::LineStyle> line;
  std::optional<marks::StepFace> face;
};

struct AddMark {
  marks::Mark mark;
  Samples samples;
};
struct GrowMark {
  Samples samples;
};
struct ShiftBy {
  std::int32_t dx = 0, dy = 0;
};
struct RestyleTo {
  StyleChange change;
};
struct ReshapeTo {
  Samples samples;
  marks::Mark mark;
  // A text mark brought again with the raster it already has (moved by a drag): `mark` carries no
  // pixels and the mark keeps its own, so a long drag holds the raster once.
  bool keeps_raster = false;
};
struct EditMark {
  std::variant<ShiftBy, RestyleTo, ReshapeTo> edit;
};
struct SetText {
  std::string text;  // as sent; the raster is what is drawn
  std::vector<std::uint8_t> raster;  // RGBA rows from the top
  std::uint32_t width = 0, height = 0;
};
struct DeleteMark {};
struct UndoStep {};
struct UndoGroup {};

using EventBody = std::variant<AddMark, GrowMark, EditMark, SetText, DeleteMark, UndoStep, UndoGroup>;

struct AnnotationEvent {
  EventBody body;
  std::uint64_t generation = 0;
  std::uint64_t sequence = 0;
  MediaTime time;  // on the recording's time line
  std::int32_t target = 0;
};

// A shift of mark 0 by (0, 0) opens the next undo group: the page sends one before the first change of
// each user action. A real mark moved there and back within one frame also merges into a zero shift;
// that one is an ordinary move and stays inside its group.
bool is_group_boundary(const AnnotationEvent& event);

enum class EventRejection : std::uint8_t {
  StaleSession = 0,
  SessionClosed = 1,
  Replay = 2,
  Gap = 3,
  TimeWentBack = 4,
  PastDeadline = 5,
  PastWatermark = 6,
  UnknownTarget = 7,
  Deleted = 8,
  DuplicateId = 9,
  NotApplicable = 10,
  SnapshotRequired = 11,
  NothingToUndo = 12,
  BarrierAhead = 13,
  BarrierBehind = 14,
};
std::string_view format_event_rejection(EventRejection rejection);

using EventOutcome = std::expected<void, EventRejection>;

// Applies one event; on refusal the document is exactly as it was.
EventOutcome apply_event(AnnotationDoc& doc, const AnnotationEvent& event);
void restore_undo_record(AnnotationDoc& doc, UndoRecord record);

// A reshape of text mark `id` whose raster is the one the mark already has becomes one that refers to
// it (`keeps_raster`) and drops its copy; any other change is left as it is.
void refer_to_kept_raster(const AnnotationDoc& doc, std::int32_t id, EventBody& body);

// Moves a mark; unsigned origins stop at 0, signed coordinates saturate.
void shift_mark(marks::Mark& mark, std::int32_t dx, std::int32_t dy);
// Replaces the style fields the change sets; a set field the kind of mark does not take refuses the
// whole change and leaves the mark as it was.
EventOutcome restyle_mark(marks::Mark& mark, const StyleChange& change);

// A document whose live entries are `marks`, with ids 1, 2, ... in order.
AnnotationDoc make_doc_from_marks(const std::vector<marks::Mark>& marks);

// The live marks in entry order, with their ids.
std::vector<std::pair<std::int32_t, marks::Mark>> collect_live_marks(const AnnotationDoc& doc);

}  // namespace tovenix::record
