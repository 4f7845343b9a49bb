/*
 * Checks which annotation events a document takes and what they leave behind. Accepted changes
 * show up in its entries and undo stack, while refused ones come back as an EventRejection.
 * Documents built from a list of marks number them from 1, so entry 0 is target 1. The shifting
 * and restyling tests skip the document and work on single marks.
 */
#include "record/annotation_doc.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tovenix::record {
namespace {

using marks::PointI;

// The values between body and target are the same for each event. Several such events in a row
// still apply, so these tests don't rely on them advancing. The target is a mark id, or 0 for an
// UndoStep, which names no mark.
AnnotationEvent event(EventBody body, std::int32_t target) { return {std::move(body), 1, 1, {}, target}; }

AnnotationDoc doc_with(marks::Mark mark) { return make_doc_from_marks({std::move(mark)}); }

TEST(ApplyEvent, GrowsOnlyPensAndFreeHandErases) {
  marks::EraseMark rect_erase;
  rect_erase.rect = marks::EraseRect{0, 0, 4, 4};
  struct Case {
    const char* name;
    marks::Mark mark;
    std::optional<EventRejection> expected;
  };
  // Erase appears twice because the answer depends on its content: one with a rectangle can't
  // grow, one without can. A line is refused with a reason of its own, SnapshotRequired.
  const Case cases[] = {
      {"pen", marks::PenMark{}, std::nullopt},
      {"free-hand erase", marks::EraseMark{}, std::nullopt},
      {"rectangle erase", rect_erase, EventRejection::NotApplicable},
      {"line", marks::LineMark{}, EventRejection::SnapshotRequired},
      {"shape", marks::ShapeMark{}, EventRejection::NotApplicable},
  };
  for (const Case& c : cases) {
    AnnotationDoc doc = doc_with(c.mark);
    auto result = apply_event(doc, event(GrowMark{{{5, 6}, {7, 8}}}, 1));
    if (c.expected) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), *c.expected) << c.name;
      // A refusal must leave no trace: no undo record and an unchanged mark.
      EXPECT_TRUE(doc.undo_stack.empty()) << c.name;
      EXPECT_TRUE(doc.entries[0].mark == c.mark) << c.name;
      continue;
    }
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(doc.entries[0].samples, (Samples{{5, 6}, {7, 8}})) << c.name;
    ASSERT_EQ(doc.undo_stack.size(), 1u) << c.name;
    // The undo record holds the entry as it was before the grow, hence without samples.
    EXPECT_TRUE(doc.undo_stack[0].before->samples.empty()) << c.name;
  }
  // Growing also extends the pen's own points, after those it already had.
  AnnotationDoc doc = doc_with(marks::PenMark{{{1, 1}}});
  ASSERT_TRUE(apply_event(doc, event(GrowMark{{{2, 2}}}, 1)));
  EXPECT_EQ(std::get<marks::PenMark>(doc.entries[0].mark).points, (std::vector<PointI>{{1, 1}, {2, 2}}));
}

TEST(ApplyEvent, UndoOfADeleteBringsTheEntryBackWithItsSamples) {
  AnnotationDoc doc;
  // The event chooses the id, so the mark at entry 0 answers to 5 here.
  ASSERT_TRUE(apply_event(doc, event(AddMark{marks::PenMark{}, {{1, 2}}}, 5)));
  ASSERT_TRUE(apply_event(doc, event(DeleteMark{}, 5)));
  // A deleted entry stays in the list with live off. That keeps id 5 taken, so adding it again is
  // a duplicate, and lets an edit be refused as Deleted.
  EXPECT_FALSE(doc.entries[0].live);
  auto again = apply_event(doc, event(AddMark{marks::PenMark{}, {}}, 5));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), EventRejection::DuplicateId);
  auto edit_deleted = apply_event(doc, event(EditMark{ShiftBy{1, 1}}, 5));
  ASSERT_FALSE(edit_deleted);
  EXPECT_EQ(edit_deleted.error(), EventRejection::Deleted);
  // The two refused events pushed no undo record, so this step takes back the delete and the next
  // one the add, which removes the entry itself.
  ASSERT_TRUE(apply_event(doc, event(UndoStep{}, 0)));
  ASSERT_EQ(doc.entries.size(), 1u);
  EXPECT_TRUE(doc.entries[0].live);
  EXPECT_EQ(doc.entries[0].samples, (Samples{{1, 2}}));
  ASSERT_TRUE(apply_event(doc, event(UndoStep{}, 0)));
  EXPECT_TRUE(doc.entries.empty());
}

TEST(ApplyEvent, ReshapesAndSetsTextOnlyOnTheSameKind) {
  AnnotationDoc doc = make_doc_from_marks({marks::ShapeMark{}, marks::TextMark{}});
  marks::ShapeMark wider;
  wider.width = 40;
  // A reshape replaces the samples along with the mark.
  ASSERT_TRUE(apply_event(doc, event(EditMark{ReshapeTo{{{9, 9}}, wider}}, 1)));
  EXPECT_EQ(std::get<marks::ShapeMark>(doc.entries[0].mark).width, 40u);
  EXPECT_EQ(doc.entries[0].samples, (Samples{{9, 9}}));
  auto other_kind = apply_event(doc, event(EditMark{ReshapeTo{{}, marks::PenMark{}}}, 1));
  ASSERT_FALSE(other_kind);
  EXPECT_EQ(other_kind.error(), EventRejection::NotApplicable);

  // Four bytes for each pixel of a raster 2 wide and 3 high, 24 in all.
  const std::vector<std::uint8_t> raster(2 * 3 * 4, 0x7f);
  ASSERT_TRUE(apply_event(doc, event(SetText{"hi", raster, 2, 3}, 2)));
  const auto& text = std::get<marks::TextMark>(doc.entries[1].mark);
  EXPECT_EQ(text.width, 2u);
  EXPECT_EQ(text.height, 3u);
  EXPECT_EQ(text.pixels, raster);
  auto not_text = apply_event(doc, event(SetText{"hi", raster, 2, 3}, 1));
  ASSERT_FALSE(not_text);
  EXPECT_EQ(not_text.error(), EventRejection::NotApplicable);
}

// A shape's box may reach past the picture's corner (a turned shape keeps its whole box); a cover's
// origin is unsigned and stops at zero.
TEST(ShiftMark, ShapesMovePastZeroCoversStopThereAndPointsSaturate) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  marks::ShapeMark shape;
  shape.x = 3, shape.y = 10;
  marks::Mark m = shape;
  shift_mark(m, -10, 5);
  EXPECT_EQ(std::get<marks::ShapeMark>(m).x, -7);
  EXPECT_EQ(std::get<marks::ShapeMark>(m).y, 15);

  // kMax - 1 + 10 would overflow, so x stops at kMax; y has room and becomes -5 - 3 = -8.
  marks::Mark pen = marks::PenMark{{{kMax - 1, -5}}};
  shift_mark(pen, 10, -3);
  EXPECT_EQ(std::get<marks::PenMark>(pen).points[0], (PointI{kMax, -8}));

  marks::EraseMark erase;
  // All four numbers move, the last two from 3, 4 to 5, 2, so they are a second corner and not a
  // size.
  erase.rect = marks::EraseRect{1, 2, 3, 4};
  erase.points = {{0, 0}};
  marks::Mark e = erase;
  shift_mark(e, 2, -2);
  EXPECT_EQ(*std::get<marks::EraseMark>(e).rect, (marks::EraseRect{3, 0, 5, 2}));
  EXPECT_EQ(std::get<marks::EraseMark>(e).points[0], (PointI{2, -2}));

  marks::CoverMark cover;
  cover.x = 5, cover.points = {{5, 5}};
  marks::Mark c = cover;
  // The origin would be 5 - 7 = -2 and stops at 0, but the signed point does reach -2.
  shift_mark(c, -7, 0);
  EXPECT_EQ(std::get<marks::CoverMark>(c).x, 0u);
  EXPECT_EQ(std::get<marks::CoverMark>(c).points[0], (PointI{-2, 5}));
}

TEST(RestyleMark, EachKindTakesItsOwnFields) {
  StyleChange color;
  color.color = marks::Rgba{1, 2, 3, 255};
  StyleChange radius;
  radius.radius = 12;
  StyleChange stroke_and_face;
  stroke_and_face.stroke = 9;
  stroke_and_face.face = marks::StepFace::ring;
  StyleChange highlight;
  highlight.highlight = true;
  const StyleChange empty;
  struct Case {
    const char* name;
    marks::Mark mark;
    StyleChange change;
    bool accepted;
  };
  // A text mark refuses even an empty change, which a pen accepts.
  const Case cases[] = {
      {"shape colour", marks::ShapeMark{}, color, true},
      {"shape highlight", marks::ShapeMark{}, highlight, false},
      {"pen highlight", marks::PenMark{}, highlight, true},
      {"line highlight", marks::LineMark{}, highlight, false},
      {"erase colour", marks::EraseMark{}, color, false},
      {"erase radius", marks::EraseMark{}, radius, true},
      {"step stroke and face", marks::StepMark{}, stroke_and_face, true},
      {"shape stroke and face", marks::ShapeMark{}, stroke_and_face, false},
      {"cover colour", marks::CoverMark{}, color, true},
      {"text colour", marks::TextMark{}, color, false},
      {"text with nothing set", marks::TextMark{}, empty, false},
      {"pen with nothing set", marks::PenMark{}, empty, true},
  };
  for (const Case& c : cases) {
    marks::Mark mark = c.mark;
    auto result = restyle_mark(mark, c.change);
    EXPECT_EQ(result.has_value(), c.accepted) << c.name;
    if (!c.accepted) {
      EXPECT_EQ(result.error(), EventRejection::NotApplicable) << c.name;
      // A refused change must not be applied in part.
      EXPECT_TRUE(mark == c.mark) << c.name;
    }
  }
  // A step keeps its stroke as size, and an erase its radius as brush_radius.
  marks::Mark step = marks::StepMark{};
  ASSERT_TRUE(restyle_mark(step, stroke_and_face));
  EXPECT_EQ(std::get<marks::StepMark>(step).size, 9u);
  EXPECT_EQ(std::get<marks::StepMark>(step).face, marks::StepFace::ring);
  marks::Mark erase = marks::EraseMark{};
  ASSERT_TRUE(restyle_mark(erase, radius));
  EXPECT_EQ(std::get<marks::EraseMark>(erase).brush_radius, 12.0);
}

// Ids aren't renumbered after a delete: without mark 2, the second result still carries id 3.
TEST(CollectLiveMarks, HandsOutLiveEntriesInOrderWithTheirIds) {
  AnnotationDoc doc = make_doc_from_marks({marks::PenMark{}, marks::ShapeMark{}, marks::TextMark{}});
  ASSERT_TRUE(apply_event(doc, event(DeleteMark{}, 2)));
  const auto live = collect_live_marks(doc);
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].first, 1);
  EXPECT_EQ(live[1].first, 3);
  EXPECT_TRUE(std::holds_alternative<marks::TextMark>(live[1].second));
}

}  // namespace
}  // namespace tovenix::record
