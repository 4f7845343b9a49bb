#pragma once
// What the live annotation commands check and convert before a change goes on a recording's time line:
// the page's style and text records, stage units turned into device pixels of the recorded area, and
// the refusals a change can meet, with the one place that words and logs them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "marks/mark.h"
#include "marks/mark_input.h"
#include "record/annotation_doc.h"
#include "record/annotation_log.h"

namespace tovenix::record {

// A restyle as the page sends it; every field is optional, and null leaves it unset.
struct StyleInput {
  std::optional<std::string> color;
  std::optional<double> stroke, radius;
  std::optional<std::string> fill, line, blend;
  std::optional<bool> highlight;
  std::optional<std::string> shape, face, series, mode;
  std::optional<double> amount;
};

// A text mark's new raster: its text, where the raster is built, its size and its pixels as the page
// encodes text rasters.
struct TextInput {
  std::string text;
  double x = 0, y = 0;
  std::uint32_t pixel_width = 0, pixel_height = 0;
  std::string pixels;
};

// The readers of the two records; a value of the wrong JSON type is an error.
Result<StyleInput> read_style_input(const nlohmann::json& value);
// An object, or the six values text, x, y, pixelWidth, pixelHeight, pixels in that order.
Result<TextInput> read_text_input(const nlohmann::json& value);

// Stage units (the page's logical pixels) to device pixels from the recorded area's top-left corner,
// rounded half away from zero and saturated to 32 bits.
Samples stage_points_to_device(std::span<const marks::PointInput> points, const marks::MarkStage& stage);
ShiftBy stage_move_to_device(double dx, double dy, const marks::MarkStage& stage);

// Checks the style fields in the page's order; the first failing check's sentence is the error.
Result<StyleChange> convert_style_input(const StyleInput& input, const marks::MarkStage& stage);

// Why a live change was not put on the time line.
struct OriginalErase {};
struct RasterPending {};
using MarkRefusal = std::variant<EventRejection, OriginalErase, RasterPending>;

// "Event(UnknownTarget)", "OriginalErase" or "RasterPending".
std::string format_timeline_event(const MarkRefusal& refusal);

// The refusals a new or reshaped mark meets before the log judges it: an erase that would also erase
// the captured picture (which a recording does not have), and, for a new text mark, a raster that has
// not fully arrived.
std::optional<MarkRefusal> mark_refusal(const marks::Mark& mark, bool check_raster);

// One change for the log: its target (none: a new mark, which takes the log's next id) and its event;
// no event makes it a change the log need not see (answered as accepted once the session checks pass).
struct LiveChange {
  std::optional<std::int32_t> target;
  std::optional<EventBody> body;
  std::optional<MarkRefusal> refusal;  // found before the log was locked
};

// Steps under the log's lock: the session's closed and stopped flags, the page time of the change (the
// pause's when paused, else `front_ms`, else now), the late nudge, then the refusal or the append. A
// refusal is logged ("record-mark-refused"); one that came after its frame was written also marks
// the recording as failed. Answers the target id used, or the text the page gets.
Result<std::int32_t> append_live_change(AnnotationLog& log, std::optional<double> front_ms, LiveChange change);

}  // namespace tovenix::record
