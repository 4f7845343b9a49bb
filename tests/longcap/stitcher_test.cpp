// The stitcher on synthetic pages: every offset found, the picture equal to the page, and the
// outcomes, notices and limits of the odd cases.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "longcap/luma_samples.h"
#include "longcap/stitcher.h"
#include "longcap/thumbnail.h"
#include "synthetic_document.h"

namespace tovenix::longcap {
namespace {

using testing::DocumentShape;
using testing::SyntheticDocument;

RgbaImage frame_of(const SyntheticDocument& doc, bool horizontal, std::uint32_t pos, std::uint32_t index = 0) {
  return horizontal ? doc.frame_horizontal(pos, index) : doc.frame(pos, index);
}

StitchState start_state(const RgbaImage& first, bool horizontal) {
  return make_stitch_state(orient_frame(first, horizontal), horizontal, {}, 0);
}

// The page as one tall picture: header, all content, footer; the first `width` columns.
RgbaImage whole_page(const SyntheticDocument& doc, std::uint32_t width) {
  const DocumentShape& s = doc.shape();
  const RgbaImage top = doc.frame(0), bottom = doc.frame(doc.max_scroll());
  RgbaImage out;
  out.width = width;
  out.height = s.header + s.content_rows + s.footer;
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const std::uint8_t* src;
    std::vector<std::uint8_t> row(std::size_t{width} * 4);
    if (y < s.header + doc.visible_rows()) {
      src = top.pixels.data() + std::size_t{y} * top.width * 4;  // first frame: header, caret as shown
    } else if (y < s.header + s.content_rows) {
      for (std::uint32_t x = 0; x < width; ++x) doc.content_pixel(y - s.header, x, row.data() + x * 4);
      src = row.data();
    } else {
      src = bottom.pixels.data() + std::size_t{y - s.content_rows + doc.visible_rows()} * bottom.width * 4;
    }
    std::memcpy(out.pixels.data() + std::size_t{y} * width * 4, src, std::size_t{width} * 4);
  }
  return out;
}

struct ScrollCase {
  std::uint32_t shift;
  bool horizontal;
  bool caret;
};

class ScrollRun : public ::testing::TestWithParam<ScrollCase> {};

// Scrolling the page from top to bottom in equal steps finds every step's offset exactly and gives
// a picture equal to the page (the scroll bar cut off as the far-side band).
TEST_P(ScrollRun, FindsEveryOffsetAndRebuildsThePage) {
  const ScrollCase c = GetParam();
  DocumentShape shape;
  shape.caret = c.caret;
  // A horizontal capture detects no leading band (only the trailing one), so its page has none.
  if (c.horizontal) shape.header = 0;
  const SyntheticDocument doc(shape);
  StitchState st = start_state(frame_of(doc, c.horizontal, 0), c.horizontal);
  std::uint32_t pos = 0, index = 0;
  while (pos < doc.max_scroll()) {
    const std::uint32_t next = std::min(pos + c.shift, doc.max_scroll());
    const StitchStep step = stitch_step(st, frame_of(doc, c.horizontal, next, ++index), true);
    ASSERT_EQ(step.outcome.kind, OutcomeKind::Appended) << "at " << next;
    EXPECT_EQ(step.outcome.shift, static_cast<std::int64_t>(next - pos)) << "at " << next;
    EXPECT_TRUE(step.progress.has_picture());
    pos = next;
  }
  EXPECT_EQ(far_band_cut(st), shape.scroll_bar);
  RgbaImage picture = stitched_picture(st);
  if (c.horizontal) picture = testing::transpose(picture);
  const RgbaImage expected = whole_page(doc, shape.width - shape.scroll_bar);
  ASSERT_EQ(picture.width, expected.width);
  ASSERT_EQ(picture.height, expected.height);
  EXPECT_TRUE(picture.pixels == expected.pixels);
}

INSTANTIATE_TEST_SUITE_P(Shifts, ScrollRun,
                         ::testing::Values(ScrollCase{40, false, false}, ScrollCase{137, false, true},
                                           ScrollCase{400, false, false}, ScrollCase{40, true, true},
                                           ScrollCase{137, true, false}, ScrollCase{400, true, true}));

TEST(Stitcher, IdenticalFrameIsUnchangedAndKeepsEverything) {
  const SyntheticDocument doc({});
  StitchState st = start_state(doc.frame(0), false);
  ASSERT_EQ(stitch_step(st, doc.frame(100), true).outcome.kind, OutcomeKind::Appended);
  const std::int64_t anchor = st.anchor;
  const RgbaImage before = stitched_picture(st);
  const StitchStep step = stitch_step(st, doc.frame(100), true);
  EXPECT_EQ(step.outcome.kind, OutcomeKind::Unchanged);
  EXPECT_FALSE(step.progress.has_picture());
  EXPECT_EQ(st.anchor, anchor);
  EXPECT_EQ(stitched_picture(st), before);
}

// A plain page with no header or footer: 100 rows down appends 100 and moves the anchor by 100.
TEST(Stitcher, HundredRowScrollAppendsHundredRows) {
  DocumentShape shape;
  shape.viewport = 600;
  shape.header = shape.footer = 0;
  shape.scroll_bar = 0;
  const SyntheticDocument doc(shape);
  StitchState st = start_state(doc.frame(0), false);
  const StitchStep step = stitch_step(st, doc.frame(100), true);
  EXPECT_EQ(step.outcome.kind, OutcomeKind::Appended);
  EXPECT_EQ(step.outcome.rows_added, 100u);
  EXPECT_EQ(step.outcome.shift, 100);
  EXPECT_EQ(st.anchor, 100);
  EXPECT_EQ(step.progress.height, 700u);
  EXPECT_EQ(step.progress.view, (FrameView{0, 100, 600, 600}));
}

TEST(Stitcher, ScrollingBackInsideIsUnchangedAndAboveTheTopPrepends) {
  const SyntheticDocument doc({});
  StitchState st = start_state(doc.frame(1000), false);
  ASSERT_EQ(stitch_step(st, doc.frame(1200), true).outcome.kind, OutcomeKind::Appended);
  const std::uint64_t rows = st.stitched.rows;
  const StitchStep back = stitch_step(st, doc.frame(1100), true);
  EXPECT_EQ(back.outcome.kind, OutcomeKind::Unchanged);
  EXPECT_EQ(st.anchor, 100);
  EXPECT_EQ(st.stitched.rows, rows);
  const StitchStep above = stitch_step(st, doc.frame(900), true);
  ASSERT_EQ(above.outcome.kind, OutcomeKind::Prepended);
  // The first frame's header leaves the picture; the rows above the old top are 1000 - 900.
  EXPECT_EQ(above.outcome.rows_added, 100u);
  const SyntheticDocument& d = doc;
  std::vector<std::uint8_t> expected(st.stitched.cols * 4);
  for (std::uint32_t x = 0; x < st.stitched.cols; ++x) {
    if (x < d.shape().width - d.shape().scroll_bar) d.content_pixel(900, x, expected.data() + x * 4);
  }
  EXPECT_EQ(0, std::memcmp(st.stitched.row(0), expected.data(), (d.shape().width - d.shape().scroll_bar) * 4));
}

TEST(Stitcher, UnreliableFrames) {
  // Too narrow to compare.
  RgbaImage narrow{15, 200, std::vector<std::uint8_t>(15 * 200 * 4, 128)};
  StitchState a = start_state(narrow, false);
  narrow.pixels[0] = 0;
  EXPECT_EQ(match_frame(a, narrow).reason, NoMatchReason::Unreliable);

  // A page of horizontal stripes that only differ in brightness: flat across rows.
  auto stripes = [](std::uint8_t base) {
    RgbaImage img{200, 300, std::vector<std::uint8_t>(200 * 300 * 4)};
    for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = base;
    return img;
  };
  StitchState b = start_state(stripes(100), false);
  const StitchOutcome flat = match_frame(b, stripes(110));
  EXPECT_EQ(flat.kind, OutcomeKind::NoMatch);
}

// A page whose content repeats every 60 rows: offsets 60 apart score alike.
TEST(Stitcher, AmbiguousOffsetIsUnreliable) {
  const SyntheticDocument doc({});
  auto periodic = [&](std::uint32_t pos) {
    RgbaImage img{300, 400, std::vector<std::uint8_t>(300 * 400 * 4)};
    for (std::uint32_t y = 0; y < 400; ++y)
      for (std::uint32_t x = 0; x < 300; ++x) doc.content_pixel((y + pos) % 60 + 36, x, img.pixels.data() + (y * 300 + x) * 4);
    return img;
  };
  StitchState st = start_state(periodic(0), false);
  const StitchOutcome out = match_frame(st, periodic(20));
  EXPECT_EQ(out.kind, OutcomeKind::NoMatch);
  EXPECT_EQ(out.reason, NoMatchReason::Unreliable);
}

TEST(Stitcher, TwoFailuresBeforeCommitRestartFromTheNewFrame) {
  const SyntheticDocument doc({});
  StitchState st = start_state(doc.frame(0), false);
  const RgbaImage far1 = doc.frame(2000), far2 = doc.frame(3000);
  EXPECT_EQ(match_frame(st, far1).reason, NoMatchReason::Mismatch);
  EXPECT_EQ(st.fail_streak, 1u);
  EXPECT_EQ(match_frame(st, far2).reason, NoMatchReason::Mismatch);
  EXPECT_EQ(st.last_frame.pixels, orient_frame(far2, false).pixels);
  EXPECT_EQ(st.stitched.pixels, orient_frame(far2, false).pixels);
  // After something was stitched the first frame is never replaced.
  ASSERT_EQ(match_frame(st, doc.frame(3100)).kind, OutcomeKind::Appended);
  const std::uint64_t rows = st.stitched.rows;
  (void)match_frame(st, doc.frame(100));
  (void)match_frame(st, doc.frame(200));
  EXPECT_EQ(st.stitched.rows, rows);
}

TEST(Stitcher, NoticesFollowWhatWasStitched) {
  const SyntheticDocument doc({});
  StitchState st = start_state(doc.frame(0), false);
  EXPECT_EQ(stitch_step(st, doc.frame(2000), true).progress.notice, std::optional<std::string>(kSettleNotice));
  st = start_state(doc.frame(0), false);
  ASSERT_EQ(stitch_step(st, doc.frame(200), true).outcome.kind, OutcomeKind::Appended);
  // Far beyond the picture: the manual loop's check finds it outside; automatic scrolling never checks.
  StitchState manual = st;
  const StitchStep past = stitch_step(manual, doc.frame(2500), true);
  EXPECT_EQ(past.progress.notice, std::optional<std::string>(kPastNotice));
  ASSERT_TRUE(past.past_report.has_value());
  EXPECT_TRUE(past.past_report->outside);
  const StitchStep automatic = stitch_step(st, doc.frame(2500), false);
  EXPECT_EQ(automatic.progress.notice, std::optional<std::string>(kSlowerNotice));
  EXPECT_FALSE(automatic.past_report.has_value());
}

// The limit: a picture of exactly the limit can be reached; the next frame that adds a row is
// refused whole and stops the stitch.
TEST(Stitcher, LimitIsReachableExactlyAndThenStops) {
  const SyntheticDocument doc({});
  StitchState st = start_state(doc.frame(0), false);
  st.limit = 700 + 100;  // the first frame plus 100 rows
  ASSERT_EQ(stitch_step(st, doc.frame(100), true).outcome.kind, OutcomeKind::Appended);
  EXPECT_EQ(st.stitched.rows + st.tail_rows, 800u);
  const RgbaImage kept = stitched_picture(st);
  const StitchStep over = stitch_step(st, doc.frame(101), true);
  EXPECT_EQ(over.outcome.kind, OutcomeKind::Limit);
  EXPECT_TRUE(st.stopped);
  EXPECT_EQ(over.progress.notice, std::optional<std::string>(kLimitNotice));
  EXPECT_EQ(stitched_picture(st), kept);
}

TEST(Stitcher, ResizedFrameIsPlacedAndHonoursTheLimit) {
  DocumentShape plain;
  plain.header = plain.footer = 0;
  const SyntheticDocument doc(plain);
  DocumentShape taller = plain;
  taller.viewport = 900;
  const SyntheticDocument big(taller);
  StitchState st = start_state(doc.frame(0), false);
  ASSERT_EQ(match_frame(st, doc.frame(300)).kind, OutcomeKind::Appended);
  StitchState limited = st;
  limited.limit = limited.stitched.rows + limited.tail_rows + 10;
  const RgbaImage before = stitched_picture(limited);
  // The taller frame at 300 reaches 200 rows below the picture: more than 10 rows.
  EXPECT_EQ(match_frame(limited, big.frame(300)).kind, OutcomeKind::Limit);
  EXPECT_EQ(stitched_picture(limited), before);

  const std::uint64_t rows = st.stitched.rows;
  const StitchOutcome out = match_frame(st, big.frame(300));
  EXPECT_EQ(out.kind, OutcomeKind::NoMatch);
  EXPECT_EQ(out.reason, NoMatchReason::SizeChanged);
  EXPECT_EQ(st.stitched.rows, rows + 200);
  EXPECT_EQ(st.width_change_rows, rows);
}

// A footer that shrinks by more than the scroll would put the first new row above the frame.
TEST(Stitcher, ShrunkFooterIsNoMatchNotAWrappedRead) {
  DocumentShape shape;
  shape.viewport = 900;
  shape.header = shape.footer = 0;
  shape.scroll_bar = 0;
  const SyntheticDocument doc(shape);
  StitchState st = start_state(doc.frame(0), false);
  ASSERT_EQ(match_frame(st, doc.frame(100)).kind, OutcomeKind::Appended);
  st.footer_rows = 300;  // as if the last append had moved a 300-row footer into the tail
  const StitchOutcome out = match_frame(st, doc.frame(800));
  EXPECT_EQ(out.kind, OutcomeKind::NoMatch);
  EXPECT_EQ(out.reason, NoMatchReason::Mismatch);
}

// Starting in the middle, scrolling down and then above the start: the first frame's header leaves
// the picture and the rows it covered come in from above, so the picture is the page without a
// header in the middle.
TEST(Stitcher, ScrollingAboveTheStartAfterGoingDown) {
  const SyntheticDocument doc({});
  StitchState st = start_state(doc.frame(1000), false);
  for (std::uint32_t pos : {1100u, 1200u, 1100u, 1000u, 900u, 800u}) (void)stitch_step(st, doc.frame(pos), true);
  const RgbaImage picture = stitched_picture(st);
  const std::uint32_t width = doc.shape().width - doc.shape().scroll_bar;
  ASSERT_EQ(picture.width, width);
  // Content 800 .. 1200 + visible rows, then the footer.
  ASSERT_EQ(picture.height, 400 + doc.visible_rows() + doc.shape().footer);
  std::vector<std::uint8_t> row(std::size_t{width} * 4);
  for (std::uint32_t y = 0; y < 400 + doc.visible_rows(); ++y) {
    for (std::uint32_t x = 0; x < width; ++x) doc.content_pixel(800 + y, x, row.data() + x * 4);
    ASSERT_EQ(0, std::memcmp(picture.pixels.data() + std::size_t{y} * width * 4, row.data(), row.size())) << "row " << y;
  }
}

TEST(Stitcher, WideBandStaysInThePicture) {
  DocumentShape shape;
  shape.scroll_bar = 30;
  const SyntheticDocument doc(shape);
  StitchState st = start_state(doc.frame(0), false);
  for (std::uint32_t pos = 100; pos <= 600; pos += 100) ASSERT_EQ(match_frame(st, doc.frame(pos)).kind, OutcomeKind::Appended);
  EXPECT_EQ(far_band_cut(st), 0u);
  EXPECT_EQ(stitched_picture(st).width, shape.width);
}

TEST(Thumbnail, SizesAndFilter) {
  EXPECT_EQ(thumbnail_size(1000, 20000), (std::pair<std::uint32_t, std::uint32_t>{24, 480}));
  EXPECT_EQ(thumbnail_size(480, 300), (std::pair<std::uint32_t, std::uint32_t>{480, 300}));
  EXPECT_EQ(thumbnail_size(20000, 1), (std::pair<std::uint32_t, std::uint32_t>{480, 1}));
  // Black and white columns average to grey; a uniform picture stays uniform.
  const std::uint8_t black[4] = {0, 0, 0, 255}, white[4] = {255, 255, 255, 255};
  std::vector<std::uint8_t> stripes(960 * 4);
  for (std::uint32_t x = 0; x < 960; ++x) std::memcpy(stripes.data() + x * 4, x % 2 ? white : black, 4);
  const RgbaImage t = shrink_picture(960, 10, 480, 10, [&](std::uint32_t) { return stripes.data(); });
  ASSERT_EQ(t.width, 480u);
  for (std::uint32_t x = 1; x + 1 < t.width; ++x) {  // the edges lack half their neighbours
    EXPECT_NEAR(t.pixels[x * 4], 128, 2);
    EXPECT_EQ(t.pixels[x * 4 + 3], 255);
  }
}

}  // namespace
}  // namespace tovenix::longcap
