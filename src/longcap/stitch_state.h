#pragma once
// Plain data of the stitcher: pictures in stitch orientation, the one stitch state of the process, and
// what a stitch step reports. No logic here, so the core can hold the state without depending on it.
//
// The stitcher always works along rows. A vertical capture stitches frames as they are; a horizontal
// one transposes every frame first, so "rows" run along the stitch direction and "columns" across it,
// and the far side is the end of each row.

#include <array>
#include <cfloat>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/geometry.h"
#include "base/rgba_image.h"

namespace tovenix::longcap {

// A frame or picture in stitch orientation: RGBA, rows back to back, exactly rows * cols * 4 bytes.
struct OrientedImage {
  std::uint64_t rows = 0;
  std::uint64_t cols = 0;
  std::vector<std::uint8_t> pixels;

  const std::uint8_t* row(std::uint64_t r) const { return pixels.data() + r * cols * 4; }
  std::uint8_t* row(std::uint64_t r) { return pixels.data() + r * cols * 4; }
};

// A half-open range of frame rows that takes part in no comparison.
using RowRange = std::pair<std::uint64_t, std::uint64_t>;

inline constexpr std::uint64_t kStitchLimit = 30000;
inline constexpr float kNoScore = FLT_MAX;

struct StitchState {
  OrientedImage stitched;   // the picture so far, without the footer band
  OrientedImage last_frame;
  std::vector<std::uint8_t> tail;  // the footer band of the latest frame, drawn below `stitched`
  std::vector<RowRange> mask_rows;
  std::uint64_t tail_rows = 0;
  std::uint64_t footer_rows = 0;
  std::uint64_t limit = kStitchLimit;
  std::uint64_t profile_frames = 0;
  std::array<std::uint32_t, 32> column_hits{};
  std::uint64_t profile_len = 0;
  std::array<float, 32> profile{};
  std::int64_t anchor = 0;  // scroll position of the last frame's first row
  std::int64_t origin = 0;  // scroll position of stitched row 0
  std::uint64_t header_cut = 0;
  std::uint64_t past_head = 0, past_foot = 0;
  std::uint64_t cross_skip = 0;
  std::uint64_t width_change_rows = 0;
  std::uint64_t step_footer = 0, step_footer_basis = 0, step_seam = 0, step_added = 0;
  std::int64_t step_shift = 0;
  std::uint32_t fail_streak = 0;
  float static_threshold = 0;
  float best_score = kNoScore, second_score = kNoScore;
  float flatness = 0;
  float past_top = kNoScore, past_bottom = kNoScore;
  bool horizontal = false;
  bool committed = false;
  // The first frame's header rows are still the top of `stitched` (nothing was cut or prepended
  // since the stitch began).
  bool header_on_top = true;
  // Session values: written when the session installs the state, read by its loops.
  StageRect hole, grab;
  double origin_x = 0, origin_y = 0;  // the overlay's origin on the desktop
  std::uint64_t stamp = 0;
  bool grown = false;
  bool stopped = false;
  // Stopped because an action took the picture (not at the size limit): stitching may go on from it.
  bool taken = false;
  bool past = false;
};

enum class OutcomeKind : std::uint8_t { Appended = 0, Prepended = 1, Unchanged = 2, NoMatch = 3, Limit = 4 };
enum class NoMatchReason : std::uint8_t { SizeChanged = 0, Unreliable = 1, Mismatch = 2 };

struct StitchOutcome {
  OutcomeKind kind = OutcomeKind::NoMatch;
  NoMatchReason reason = NoMatchReason::Mismatch;
  float confidence = 0;
  std::uint64_t rows_added = 0;
  std::int64_t shift = 0;
};

struct FrameView {
  std::uint32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const FrameView&) const = default;
};

// What goes to the page after a step. The picture itself never leaves the lock: the step puts the
// small thumbnail (at most 480 pixels on its longer side) here instead, so a 30000-row picture is not
// copied every tick only to be shrunk afterwards.
struct LongProgress {
  std::optional<RgbaImage> thumbnail;
  std::optional<std::string> notice;
  std::uint32_t width = 0, height = 0;
  FrameView view;
  bool has = false;

  bool has_picture() const { return thumbnail.has_value(); }
};

// The figures of a scrolled-past check, for its log line.
struct PastReport {
  bool outside = false;
  float top = kNoScore, bottom = kNoScore;
  std::uint64_t head = 0, tail = 0, acc = 0;
};

struct StitchStep {
  StitchOutcome outcome;
  LongProgress progress;
  std::optional<PastReport> past_report;  // present when the scrolled-past check reached its probes
};

}  // namespace tovenix::longcap
