/*
 * Applies annotation events to a document made of a list of entries and a stack of undo records.
 * `apply_event` routes each event: an add appends an entry, an undo pops records, a group boundary
 * opens a new undo group, and the rest goes through `change_entry`, which copies the entry,
 * dispatches on the event's body and pushes the copy as the undo record. Undo hands such a copy
 * back to `restore_undo_record` instead of computing an inverse, so records must be restored
 * newest first. A refused event returns an `EventRejection` and leaves the document as it was.
 */
#include "record/annotation_doc.h"

#include <algorithm>

#include "base/numeric.h"

namespace tovenix::record {
namespace {

// Merges several lambdas into one visitor for `std::visit`. Where no catch-all lambda is given, as
// in `fields_taken` and `shift_mark`, a mark kind without its own lambda stops the build.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The sum is taken in 64 bits, where two 32-bit values cannot overflow, and only then limited:
// 2147483640 + 100 stays at 2147483647.
std::int32_t add_saturating(std::int32_t v, std::int32_t d) {
  return num::saturate_int<std::int32_t>(std::int64_t{v} + d);
}

// The 64-bit sum is signed, so 5 shifted by -8 is seen as -3 and becomes 0; in unsigned 32-bit
// arithmetic it would wrap to a huge coordinate.
std::uint32_t add_clamped_at_zero(std::uint32_t v, std::int32_t d) {
  return num::saturate_int<std::uint32_t>(std::int64_t{v} + d);
}

void shift_points(std::vector<marks::PointI>& points, std::int32_t dx, std::int32_t dy) {
  for (auto& p : points) {
    p.x = add_saturating(p.x, dx);
    p.y = add_saturating(p.y, dy);
  }
}

// Finds deleted entries as well, so callers that need a live one check `live` themselves. The
// pointer leads into `doc.entries` and must not be used after an entry is added or erased.
DocEntry* find_entry(AnnotationDoc& doc, std::int32_t id) {
  auto it = std::find_if(doc.entries.begin(), doc.entries.end(), [&](const DocEntry& e) { return e.id == id; });
  return it == doc.entries.end() ? nullptr : &*it;
}

EventOutcome grow_mark(DocEntry& entry, const Samples& samples) {
  auto* pen = std::get_if<marks::PenMark>(&entry.mark);
  auto* erase = std::get_if<marks::EraseMark>(&entry.mark);
  // Only a pen stroke or an eraser drawn with a brush can grow point by point; an eraser with a
  // rectangle has no path to extend. A line is refused with its own reason, `SnapshotRequired`,
  // rather than `NotApplicable`.
  std::vector<marks::PointI>* points = pen ? &pen->points : (erase && !erase->rect ? &erase->points : nullptr);
  if (!points) {
    if (std::holds_alternative<marks::LineMark>(entry.mark)) return std::unexpected(EventRejection::SnapshotRequired);
    return std::unexpected(EventRejection::NotApplicable);
  }
  // The mark's points and the entry's samples are extended by the same batch, so neither falls
  // behind the other.
  points->insert(points->end(), samples.begin(), samples.end());
  entry.samples.insert(entry.samples.end(), samples.begin(), samples.end());
  return {};
}

const DocEntry* find_entry(const AnnotationDoc& doc, std::int32_t id) {
  auto it = std::find_if(doc.entries.begin(), doc.entries.end(), [&](const DocEntry& e) { return e.id == id; });
  return it == doc.entries.end() ? nullptr : &*it;
}

marks::TextMark* text_of(marks::Mark& mark) { return std::get_if<marks::TextMark>(&mark); }
const marks::TextMark* text_of(const marks::Mark& mark) { return std::get_if<marks::TextMark>(&mark); }

// A reshape that keeps the raster: the new place and size, the pixels the mark has.
EventOutcome reshape_keeping_raster(DocEntry& entry, const ReshapeTo& r) {
  marks::TextMark* now = text_of(entry.mark);
  const marks::TextMark* next = text_of(r.mark);
  // The kept pixels were made for the present width and height, so a reshape to another size
  // cannot reuse them.
  if (!now || !next || now->width != next->width || now->height != next->height)
    return std::unexpected(EventRejection::NotApplicable);
  marks::TextMark moved = *next;
  // `now` points into `entry.mark`, so the raster has to be taken out before the next assignment
  // overwrites it.
  moved.pixels = std::move(now->pixels);
  entry.mark = std::move(moved);
  entry.samples = r.samples;
  return {};
}

EventOutcome edit_mark(DocEntry& entry, const EditMark& edit) {
  return std::visit(Overloaded{
      [&](const ShiftBy& s) -> EventOutcome {
        // The samples move with the mark, or a later batch from `grow_mark` would join samples
        // that lie elsewhere.
        shift_mark(entry.mark, s.dx, s.dy);
        shift_points(entry.samples, s.dx, s.dy);
        return {};
      },
      [&](const RestyleTo& r) { return restyle_mark(entry.mark, r.change); },
      [&](const ReshapeTo& r) -> EventOutcome {
        // Tested first because such a reshape carries an empty raster (see
        // `refer_to_kept_raster`); the plain path below would store that emptiness as the mark's
        // pixels.
        if (r.keeps_raster) return reshape_keeping_raster(entry, r);
        // `index` tells which kind of mark the variant holds: a reshape may replace all of a
        // mark's values but not turn, say, a pen into a line.
        if (r.mark.index() != entry.mark.index()) return std::unexpected(EventRejection::NotApplicable);
        entry.mark = r.mark;
        entry.samples = r.samples;
        return {};
      },
  }, edit.edit);
}

// Replaces the raster together with its size; the mark's position and the entry's samples stay.
EventOutcome set_text(DocEntry& entry, const SetText& text) {
  auto* mark = std::get_if<marks::TextMark>(&entry.mark);
  if (!mark) return std::unexpected(EventRejection::NotApplicable);
  mark->width = text.width;
  mark->height = text.height;
  mark->pixels = text.raster;
  return {};
}

// The changes that touch one existing live entry: the entry is copied first, so a refusal halfway
// (none changes the entry before refusing) and the undo record both start from the entry as it was.
EventOutcome change_entry(AnnotationDoc& doc, const AnnotationEvent& event) {
  DocEntry* entry = find_entry(doc, event.target);
  if (!entry) return std::unexpected(EventRejection::UnknownTarget);
  if (!entry->live) return std::unexpected(EventRejection::Deleted);
  DocEntry before = *entry;
  EventOutcome outcome = std::visit(Overloaded{
      [&](const GrowMark& g) { return grow_mark(*entry, g.samples); },
      [&](const EditMark& e) { return edit_mark(*entry, e); },
      [&](const SetText& t) { return set_text(*entry, t); },
      [&](const DeleteMark&) -> EventOutcome {
        // The entry keeps its slot and its id: undo brings it back in the same place in the order,
        // and an add with that id is still a duplicate.
        entry->live = false;
        return {};
      },
      [](const auto&) -> EventOutcome { return std::unexpected(EventRejection::NotApplicable); },
  }, event.body);
  if (!outcome) {
    *entry = std::move(before);
    return outcome;
  }
  // A move or a delete leaves a text raster as it was; the undo record need not hold a second copy.
  const marks::TextMark* kept = text_of(entry->mark);
  marks::TextMark* was = text_of(before.mark);
  // True only for a raster that is present and equal pixel for pixel, so a changed text keeps its
  // old pixels in the record.
  const bool raster_kept = kept && was && !was->pixels.empty() && kept->pixels == was->pixels;
  // Dropping the copy relies on undo running newest first. After a move and then a `SetText`,
  // undoing the text puts the old raster back in the entry, and undoing the move then finds it
  // there.
  if (raster_kept) was->pixels = {};
  doc.undo_stack.push_back({doc.current_group, std::move(before), event.target, raster_kept});
  return {};
}

EventOutcome add_mark(AnnotationDoc& doc, const AnnotationEvent& event, const AddMark& add) {
  if (find_entry(doc, event.target)) return std::unexpected(EventRejection::DuplicateId);
  doc.entries.push_back({add.samples, add.mark, event.target, true});
  // No earlier state means the entry did not exist, so undoing this record erases it.
  doc.undo_stack.push_back({doc.current_group, std::nullopt, event.target});
  return {};
}

EventOutcome undo_one(AnnotationDoc& doc) {
  if (doc.undo_stack.empty()) return std::unexpected(EventRejection::NothingToUndo);
  UndoRecord record = std::move(doc.undo_stack.back());
  doc.undo_stack.pop_back();
  restore_undo_record(doc, std::move(record));
  return {};
}

EventOutcome undo_group(AnnotationDoc& doc) {
  if (doc.undo_stack.empty()) return std::unexpected(EventRejection::NothingToUndo);
  // Copied, since the loop pops the record it comes from. With groups none, 3, 3 on the stack, one
  // call undoes the two records of group 3 and stops; a record without a group is undone alone.
  const std::optional<std::uint64_t> group = doc.undo_stack.back().group;
  if (!group) return undo_one(doc);
  while (!doc.undo_stack.empty() && doc.undo_stack.back().group == group) (void)undo_one(doc);
  return {};
}

// Which style fields a change sets and a kind of mark takes, one bit each.
constexpr unsigned kStroke = 1u << 0, kRadius = 1u << 1, kAmount = 1u << 2, kColor = 1u << 3,
                   kHighlight = 1u << 4, kShape = 1u << 5, kMode = 1u << 6, kFill = 1u << 7, kBlend = 1u << 8,
                   kSeries = 1u << 9, kLine = 1u << 10, kFace = 1u << 11;

// A bit stands for a field being present, whatever its value: a stroke set to 0 still counts.
unsigned style_fields(const StyleChange& c) {
  return (c.stroke ? kStroke : 0) | (c.radius ? kRadius : 0) | (c.amount ? kAmount : 0) |
         (c.color ? kColor : 0) | (c.highlight ? kHighlight : 0) | (c.shape ? kShape : 0) |
         (c.mode ? kMode : 0) | (c.fill ? kFill : 0) | (c.blend ? kBlend : 0) | (c.series ? kSeries : 0) |
         (c.line ? kLine : 0) | (c.face ? kFace : 0);
}

// Must agree with the assignments in `restyle_mark`: a field listed only here would be accepted
// and ignored, one assigned only there would be refused.
unsigned fields_taken(const marks::Mark& mark) {
  return std::visit(Overloaded{
      [](const marks::ShapeMark&) -> unsigned { return kStroke | kRadius | kColor | kFill | kLine | kShape; },
      [](const marks::PenMark&) -> unsigned { return kStroke | kColor | kLine | kBlend | kHighlight; },
      [](const marks::LineMark&) -> unsigned { return kStroke | kColor | kLine | kBlend; },
      [](const marks::EraseMark&) -> unsigned { return kRadius; },
      [](const marks::StepMark&) -> unsigned { return kStroke | kColor | kFace | kSeries; },
      [](const marks::TextMark&) -> unsigned { return 0; },
      [](const marks::CoverMark&) -> unsigned { return kColor | kMode | kAmount; },
  }, mark);
}

template <class T>
void take(T& field, const std::optional<T>& value) {
  if (value) field = *value;
}

}  // namespace

// A shift by nothing on target 0 serves as the marker. The same shift on target 7 is an ordinary
// edit and gets an undo record.
bool is_group_boundary(const AnnotationEvent& event) {
  const auto* edit = std::get_if<EditMark>(&event.body);
  const auto* shift = edit ? std::get_if<ShiftBy>(&edit->edit) : nullptr;
  return shift && shift->dx == 0 && shift->dy == 0 && event.target == 0;
}

// The table is indexed by the enum's numeric value, so its order must follow the enum's; the
// bounds check keeps other values from reading past it.
std::string_view format_event_rejection(EventRejection rejection) {
  static constexpr std::string_view kNames[] = {
      "StaleSession", "SessionClosed", "Replay", "Gap", "TimeWentBack", "PastDeadline", "PastWatermark",
      "UnknownTarget", "Deleted", "DuplicateId", "NotApplicable", "SnapshotRequired", "NothingToUndo",
      "BarrierAhead", "BarrierBehind",
  };
  const auto index = static_cast<std::size_t>(rejection);
  return index < std::size(kNames) ? kNames[index] : "StaleSession";
}

EventOutcome apply_event(AnnotationDoc& doc, const AnnotationEvent& event) {
  if (const auto* add = std::get_if<AddMark>(&event.body)) return add_mark(doc, event, *add);
  if (std::holds_alternative<UndoStep>(event.body)) return undo_one(doc);
  if (std::holds_alternative<UndoGroup>(event.body)) return undo_group(doc);
  // Has to come before `change_entry`, which would look for an entry with id 0 instead of opening
  // a group.
  if (is_group_boundary(event)) {
    // The counter only goes up and undo does not lower it, so a new group cannot merge with
    // records left from an earlier one. The boundary itself pushes no record.
    doc.current_group = ++doc.group_counter;
    return {};
  }
  return change_entry(doc, event);
}

void restore_undo_record(AnnotationDoc& doc, UndoRecord record) {
  if (!record.before) {
    std::erase_if(doc.entries, [&](const DocEntry& e) { return e.id == record.id; });
    return;
  }
  if (DocEntry* entry = find_entry(doc, record.id)) {
    marks::TextMark* was = text_of(record.before->mark);
    // The raster left out of the record is moved back from the entry, which must happen before the
    // entry is overwritten on the next line.
    if (marks::TextMark* now = text_of(entry->mark); record.raster_kept && was && now) was->pixels = std::move(now->pixels);
    *entry = std::move(*record.before);
  } else {
    // Undo in order does not come here: an entry is erased only by the record of its add, which
    // lies beneath the records of its changes.
    doc.entries.push_back(std::move(*record.before));
  }
}

// Lightens a reshape that repeats the raster the entry already has; `reshape_keeping_raster` is
// the other half. The document must be in the state the event will be applied to, or the pixels
// picked up there would be different ones.
void refer_to_kept_raster(const AnnotationDoc& doc, std::int32_t id, EventBody& body) {
  auto* edit = std::get_if<EditMark>(&body);
  auto* reshape = edit ? std::get_if<ReshapeTo>(&edit->edit) : nullptr;
  marks::TextMark* next = reshape ? text_of(reshape->mark) : nullptr;
  const DocEntry* entry = next ? find_entry(doc, id) : nullptr;
  const marks::TextMark* now = entry ? text_of(entry->mark) : nullptr;
  if (!now || now->pixels.empty() || now->width != next->width || now->height != next->height ||
      now->pixels != next->pixels) {
    return;
  }
  next->pixels = {};
  reshape->keeps_raster = true;
}

void shift_mark(marks::Mark& mark, std::int32_t dx, std::int32_t dy) {
  std::visit(Overloaded{
      [&](marks::ShapeMark& m) {
        m.x = add_saturating(m.x, dx);
        m.y = add_saturating(m.y, dy);
      },
      [&](marks::PenMark& m) { shift_points(m.points, dx, dy); },
      [&](marks::LineMark& m) { shift_points(m.points, dx, dy); },
      [&](marks::EraseMark& m) {
        if (m.rect) {
          m.rect->x0 = add_saturating(m.rect->x0, dx);
          m.rect->x1 = add_saturating(m.rect->x1, dx);
          m.rect->y0 = add_saturating(m.rect->y0, dy);
          m.rect->y1 = add_saturating(m.rect->y1, dy);
        }
        shift_points(m.points, dx, dy);
      },
      [&](marks::StepMark& m) {
        m.x = add_saturating(m.x, dx);
        m.y = add_saturating(m.y, dy);
      },
      [&](marks::TextMark& m) {
        m.x = add_saturating(m.x, dx);
        m.y = add_saturating(m.y, dy);
      },
      [&](marks::CoverMark& m) {
        // A cover's corner is unsigned and stops at 0. Shifting 5 by -8 and then by 8 gives 8, one
        // reason why undo restores a copy rather than shifting back.
        m.x = add_clamped_at_zero(m.x, dx);
        m.y = add_clamped_at_zero(m.y, dy);
        shift_points(m.points, dx, dy);
      },
  }, mark);
}

EventOutcome restyle_mark(marks::Mark& mark, const StyleChange& c) {
  // A text mark is a finished raster from the page: no style field applies, not even an empty change.
  if (std::holds_alternative<marks::TextMark>(mark)) return std::unexpected(EventRejection::NotApplicable);
  // Any field the mark does not take refuses the whole change before anything is written: stroke
  // and fill together on a line leave its stroke alone too. An empty change passes.
  if (style_fields(c) & ~fields_taken(mark)) return std::unexpected(EventRejection::NotApplicable);
  std::visit(Overloaded{
      [&](marks::ShapeMark& m) {
        take(m.stroke, c.stroke), take(m.radius, c.radius), take(m.color, c.color);
        take(m.fill, c.fill), take(m.line, c.line), take(m.shape, c.shape);
      },
      [&](marks::PenMark& m) {
        take(m.stroke, c.stroke), take(m.color, c.color), take(m.line, c.line);
        take(m.blend, c.blend), take(m.highlight, c.highlight);
      },
      [&](marks::LineMark& m) {
        take(m.stroke, c.stroke), take(m.color, c.color), take(m.line, c.line), take(m.blend, c.blend);
      },
      [&](marks::EraseMark& m) {
        if (c.radius) m.brush_radius = static_cast<double>(*c.radius);
      },
      [&](marks::StepMark& m) {
        // A step mark has no stroke width; the stroke field sets its size.
        take(m.size, c.stroke), take(m.color, c.color), take(m.face, c.face), take(m.series, c.series);
      },
      [](marks::TextMark&) {},
      [&](marks::CoverMark& m) { take(m.color, c.color), take(m.mode, c.mode), take(m.amount, c.amount); },
  }, mark);
  return {};
}

// Ids run from 1 in the order of `marks`, which leaves 0 to the group boundary. The undo stack
// starts empty, so undo cannot remove these marks.
AnnotationDoc make_doc_from_marks(const std::vector<marks::Mark>& marks) {
  AnnotationDoc doc;
  doc.entries.reserve(marks.size());
  for (std::size_t i = 0; i < marks.size(); ++i)
    doc.entries.push_back({{}, marks[i], static_cast<std::int32_t>(i + 1), true});
  return doc;
}

// Returns copies in the order of the entries, each with its id; deleted entries are skipped.
std::vector<std::pair<std::int32_t, marks::Mark>> collect_live_marks(const AnnotationDoc& doc) {
  std::vector<std::pair<std::int32_t, marks::Mark>> live;
  for (const DocEntry& e : doc.entries)
    if (e.live) live.emplace_back(e.id, e.mark);
  return live;
}

}  // namespace tovenix::record
