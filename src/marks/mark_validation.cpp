/*
 * Turns one page record in stage units into marks in frame pixels, measured from the selection's
 * corner. build_mark picks the builder for the record's type; the builder checks names and
 * numbers, scales the geometry and appends to the caller's list. Appending comes after the last
 * check, so a record that fails leaves the list as it was. A success usually adds one mark, but a
 * text record adds one for each raster and a brushed cover without points adds none.
 */
#include "marks/mark_validation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numeric.h"
#include "marks/line_path.h"
#include "marks/mark_names.h"
#include "marks/raster_decode.h"

namespace tovenix::marks {
namespace {

// A double holds this value exactly, so clamping to it introduces no rounding before the cast back
// to 32 bits.
constexpr double kU32Max = std::numeric_limits<std::uint32_t>::max();

// Stage-to-frame scales of one conversion.
struct Scales {
  // The order of the members matters: they are initialized as declared, and sm is computed from sx
  // and sy. A 1920 x 1000 frame on a 960 x 400 stage gives 2, 2.5 and a mean of 2.25.
  double sx, sy, sm;
  explicit Scales(const MarkStage& s)
      : sx(s.image_width / s.stage_width),
        sy(s.image_height / s.stage_height),
        sm((sx + sy) / 2) {}
};

// A position: scaled, rounded half away from zero, saturated, then moved to the selection's corner.
std::int32_t to_frame(double v, double scale, std::int32_t origin) {
  // Rounding comes before the subtraction, and the order shows on halves: 10.5 with an origin of
  // 20 gives 11 - 20 = -9, while subtracting first would give -9.5, which rounds to -10.
  return num::saturating_sub(num::round_to<std::int32_t>(v * scale), origin);
}

// Keeps the number and order of the points. Nothing is clipped, so points left of or above the
// selection come out negative.
std::vector<PointI> to_frame(const std::vector<PointInput>& points, const Scales& k,
                             const MarkStage& stage) {
  std::vector<PointI> out;
  out.reserve(points.size());
  for (const auto& p : points) out.push_back({to_frame(p.x, k.sx, stage.sel_x), to_frame(p.y, k.sy, stage.sel_y)});
  return out;
}

// Lengths scaled by the mean scale (badge sizes, cover cells and brushes) share the bound of widths:
// twice the frame's longer side.
std::uint32_t scale_length(double value, double factor, std::uint32_t floor, const MarkStage& stage) {
  // The cap is raised to at least the floor because std::clamp is undefined when its lower bound
  // exceeds the upper, as would happen with a frame of size 0. For a 1920 x 1080 frame the cap is
  // 3840.
  const double longer = std::max(stage.image_width, stage.image_height);
  const double cap = std::max(2.0 * longer, static_cast<double>(floor));
  // With a floor of 2, a value of 1 at a factor of 0.5 rounds from 0.5 to 1 and is then lifted to
  // 2.
  const double v = num::clamp(num::round_half_away(value * factor), 0, kU32Max);
  return static_cast<std::uint32_t>(std::clamp(v, static_cast<double>(floor), cap));
}

Status build_shape(const ShapeInput& in, const MarkStage& stage, std::vector<Mark>& marks) {
  auto style = check_style(in.color, in.stroke, in.shape, in.line, in.radius, in.fill,
                           stage.stage_width, stage.image_width);
  if (!style) return fail(style.error());
  // The rotation goes along because it decides whether the box is clipped to the selection or kept
  // whole.
  auto box = check_shape_box(in.x, in.y, in.width, in.height, in.rotation, stage);
  if (!box) return fail(box.error());
  marks.push_back(ShapeMark{in.rotation, box->x, box->y, box->width, box->height, style->stroke, style->radius,
                            style->color, style->line, style->fill, style->shape, in.marker});
  return {};
}

// The checks run in a fixed order and the first failure is the one reported: color, stroke, line
// style, blend. An empty point list is not an error here and gives a mark without points.
Status build_pen(const PenInput& in, const MarkStage& stage, std::vector<Mark>& marks) {
  auto color = parse_hex_color(in.color);
  if (!color) return fail(color.error());
  auto stroke = check_stroke_width(in.stroke);
  if (!stroke) return fail(stroke.error());
  auto line = parse_line_style(in.line);
  if (!line) return fail(line.error());
  auto blend = parse_blend(in.blend);
  if (!blend) return fail(blend.error());
  PenMark mark;
  mark.points = to_frame(in.points, Scales(stage), stage);
  mark.stroke = scale_width(*stroke, stage.stage_width, stage.image_width);
  mark.color = *color;
  mark.highlight = in.highlight;
  mark.blend = *blend;
  mark.line = *line;
  marks.push_back(std::move(mark));
  return {};
}

// Differs from the pen in that the points pass through build_line_path, which also produces the
// arrow heads.
Status build_line(const LineInput& in, const MarkStage& stage, std::vector<Mark>& marks) {
  auto color = parse_hex_color(in.color);
  if (!color) return fail(color.error());
  auto stroke = check_stroke_width(in.stroke);
  if (!stroke) return fail(stroke.error());
  auto line = parse_line_style(in.line);
  if (!line) return fail(line.error());
  auto mode = parse_line_mode(in.mode);
  if (!mode) return fail(mode.error());
  HeadKind start = HeadKind::none, end = HeadKind::none;
  // Head names are read only when the arrow flag is set. Otherwise both heads stay none and the
  // two texts are not checked at all.
  if (in.arrow) {
    auto s = parse_head_kind(in.start_head);
    if (!s) return fail(s.error());
    auto e = parse_head_kind(in.end_head);
    if (!e) return fail(e.error());
    start = *s;
    end = *e;
  }
  const Scales k(stage);
  // The points stay fractional until the path is built, so rounding to whole pixels happens once,
  // on the finished path. to_frame would round too early.
  std::vector<PointF> exact;
  exact.reserve(in.points.size());
  for (const auto& p : in.points) exact.push_back({p.x * k.sx - stage.sel_x, p.y * k.sy - stage.sel_y});
  LineMark mark;
  // The path builder takes the stroke in frame pixels, so the width must be scaled before the
  // call.
  mark.stroke = scale_width(*stroke, stage.stage_width, stage.image_width);
  LinePath path = build_line_path(std::move(exact), *mode, mark.stroke, k.sx, start, end);
  mark.points.reserve(path.points.size());
  for (const auto& p : path.points)
    mark.points.push_back({num::round_to<std::int32_t>(p.x), num::round_to<std::int32_t>(p.y)});
  mark.color = *color;
  mark.line = *line;
  mark.heads = std::move(path.heads);
  marks.push_back(std::move(mark));
  return {};
}

Status build_erase(const EraseInput& in, const MarkStage& stage, std::vector<Mark>& marks) {
  const Scales k(stage);
  EraseMark mark;
  mark.original = in.original;
  // Any word other than "rect" is read as a brushed path. The far edges of a rectangle are scaled
  // as positions, not as a width: x 10.3 and width 10.3 at scale 1.5 give edges 15 and 31, so a
  // neighbor starting at 20.6 shares the edge at 31. The brush size is not checked for a
  // rectangle.
  if (in.shape == "rect") {
    // The page's own erase rectangle is taken as it stands: the drawing clips it to the frame.
    mark.rect = EraseRect{to_frame(in.x, k.sx, stage.sel_x), to_frame(in.y, k.sy, stage.sel_y),
                          to_frame(in.x + in.width, k.sx, stage.sel_x),
                          to_frame(in.y + in.height, k.sy, stage.sel_y)};
  } else {
    auto size = check_stroke_width(in.size);
    if (!size) return fail(size.error());
    // Dividing by 2.0 keeps the half pixel: a scaled width of 5 gives 2.5.
    mark.brush_radius = scale_width(*size, stage.stage_width, stage.image_width) / 2.0;
    mark.points = to_frame(in.points, k, stage);
  }
  marks.push_back(std::move(mark));
  return {};
}

Status build_step(const StepInput& in, const MarkStage& stage, std::vector<Mark>& marks) {
  if (in.n < 1 || in.n > 999) return fail("Step numbers run from 1 to 999.");
  auto color = parse_hex_color(in.color);
  if (!color) return fail(color.error());
  auto face = parse_step_face(in.face);
  if (!face) return fail(face.error());
  auto series = parse_step_series(in.series);
  if (!series) return fail(series.error());
  auto size = check_step_size(in.size);
  if (!size) return fail(size.error());
  const Scales k(stage);
  StepMark mark;
  mark.x = to_frame(in.x, k.sx, stage.sel_x);
  mark.y = to_frame(in.y, k.sy, stage.sel_y);
  // The note position is handled as an offset: it is scaled, but the selection's corner is not
  // subtracted as it is for x and y.
  mark.note_x = num::round_to<std::int32_t>(in.note_x * k.sx);
  mark.note_y = num::round_to<std::int32_t>(in.note_y * k.sy);
  // Empty pixels mean a step without a note, and the note's size is then ignored. When decoding
  // fails, the decoder's own error is replaced by one fixed sentence.
  if (!in.note_pixels.empty()) {
    auto note = decode_raster(in.note_pixels, in.note_w, in.note_h);
    if (!note) return fail("The step note raster did not come back in one piece.");
    mark.note_pixels = std::move(note->rgba);
    mark.note_width = note->width;
    mark.note_height = note->height;
  }
  mark.n = in.n;
  // A badge has one size for both axes, so the mean scale is used: size 20 with scales 2 and 1
  // becomes 30. It never falls below 1 pixel.
  mark.size = scale_length(*size, k.sm, 1, stage);
  mark.color = *color;
  // A negative guide length is turned into 0 rather than refused.
  mark.guide_length = std::max(num::round_to<std::int32_t>(in.guide * k.sm), 0);
  mark.arrow = in.arrow;
  mark.series = *series;
  mark.face = *face;
  marks.push_back(std::move(mark));
  return {};
}

Status build_text(const TextInput& in, const MarkStage& stage, std::vector<Mark>& marks) {
  // Checks and decoding finish for all rasters before the loop appends anything, so a bad shadow
  // cannot leave half a text behind.
  auto rasters = build_text_raster(in.x, in.y, in.pixel_width, in.pixel_height, in.pixels,
                                   in.shadow_pixels, in.shadow_x, in.shadow_y);
  if (!rasters) return fail(rasters.error());
  const Scales k(stage);
  // Only the positions are scaled; width and height are already counts of raster pixels and must
  // keep matching the pixel data. The loop takes non-const references so that the pixels can be
  // moved out instead of copied.
  for (auto& r : *rasters)
    marks.push_back(TextMark{std::move(r.pixels), to_frame(r.x, k.sx, stage.sel_x),
                             to_frame(r.y, k.sy, stage.sel_y), r.width, r.height});
  return {};
}

Status build_cover(const CoverInput& in, const MarkStage& stage, std::vector<Mark>& marks) {
  auto mode = parse_cover_mode(in.mode);
  if (!mode) return fail(mode.error());
  auto color = parse_hex_color(in.color);
  if (!color) return fail(color.error());
  const Scales k(stage);
  // Without a usable stage size the mean scale would come from a division by zero, so lengths are
  // then taken unscaled.
  const double factor = stage.stage_width > 0 && stage.stage_height > 0 ? k.sm : 1.0;
  // An amount that is not finite becomes 12, and one below 1 becomes 1, so 0.4 gives 1.
  const double amount = std::isfinite(in.amount) ? std::max(in.amount, 1.0) : 12.0;
  // Unlike the amount, a grain that is too small falls back to the default instead of the minimum:
  // 1 gives 12, not 2.
  const double grain = std::isfinite(in.grain) && in.grain >= 2 ? in.grain : 12.0;
  CoverMark mark;
  mark.color = *color;
  mark.mode = *mode;
  mark.grain = scale_length(grain, factor, 2, stage);
  if (in.shape == "pen") {
    // Mode and color have been checked by now, so a bad name is still reported when the path is
    // empty.
    if (in.points.empty()) return {};  // a brush without a path covers nothing
    mark.brush = true;
    mark.points = to_frame(in.points, k, stage);
    mark.amount = scale_length(amount, factor, 1, stage);
  } else {
    // The box is first cut to the frame, then to the selection; both steps can refuse it with
    // their own message.
    auto box = check_mark_region(in.x, in.y, in.width, in.height, stage.stage_width,
                                 stage.stage_height, stage.image_width, stage.image_height);
    if (!box) return fail(box.error());
    auto clipped = clip_to_selection(*box, stage);
    if (!clipped) return fail(clipped.error());
    mark.x = clipped->x;
    mark.y = clipped->y;
    mark.width = clipped->width;
    mark.height = clipped->height;
    // The minimum is 2 pixels here but 1 for a brush: an amount of 1 at factor 1 gives 2 on a
    // rectangle and 1 on a path.
    mark.amount = scale_length(amount, factor, 2, stage);
  }
  marks.push_back(std::move(mark));
  return {};
}

// Merges the lambdas given to std::visit into one callable; the using declaration brings their
// call operators into a single overload set.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace

// Stage width 1280 and frame width 1920 turn a width of 3 into 4.5, rounded to 5. The result lies
// between 1 and twice the frame width.
std::uint32_t scale_width(std::uint32_t width, double stage_width, std::uint32_t image_width) {
  // Written as a negation so that a NaN stage width is caught too. Returning early for a frame
  // width of 0 also keeps the upper bound of the clamp below at 2 or more.
  if (!(stage_width > 0) || image_width == 0) return 1;
  const double v = num::clamp(num::round_half_away(width * (image_width / stage_width)), 0, kU32Max);
  return static_cast<std::uint32_t>(std::clamp(v, 1.0, 2.0 * image_width));
}

// Reports the first problem in the order color, stroke, shape, line, radius, fill, except that the
// radius is checked after the fill since it depends on the shape.
Result<ShapeStyle> check_style(std::string_view color, double stroke, std::string_view shape,
                               std::string_view line, double radius, std::string_view fill,
                               double stage_width, std::uint32_t image_width) {
  auto c = parse_hex_color(color);
  if (!c) return fail(c.error());
  auto s = check_stroke_width(stroke);
  if (!s) return fail(s.error());
  auto kind = parse_shape_kind(shape);
  if (!kind) return fail(kind.error());
  auto l = parse_line_style(line);
  if (!l) return fail(l.error());
  auto f = parse_fill_style(fill);
  if (!f) return fail(f.error());
  std::uint32_t radius_px = 0;
  // Only a rectangle has corners to round; for the other shapes the radius is ignored, even when
  // it is out of range.
  if (*kind == ShapeKind::rect) {
    auto r = check_corner_radius(radius);
    if (!r) return fail(r.error());
    // Zero must skip the scaling, because scale_width returns at least 1 and would round corners
    // meant to be square.
    if (*r > 0) radius_px = scale_width(*r, stage_width, image_width);
  }
  return ShapeStyle{*c, scale_width(*s, stage_width, image_width), radius_px, *l, *f, *kind};
}

// Rounds outward so that partly touched pixels are included, and cuts the box to the frame. At
// scale 1.5, x 10.5 and width 20 give 15.75 and 45.75, so left is 15, right is 46 and the width is
// 31.
Result<FrameRect> check_mark_region(double x, double y, double width, double height,
                                    double stage_width, double stage_height, std::uint32_t image_width,
                                    std::uint32_t image_height) {
  if (!(stage_width > 0) || !(stage_height > 0) || image_width == 0 || image_height == 0)
    return fail("The screen size is not ready.");
  const double sx = image_width / stage_width, sy = image_height / stage_height;
  // NaN is replaced before the cast, with 0 for the near edges and the frame size for the far
  // ones. Negative positions become 0.
  const auto edge = [](double v, double if_nan) {
    return static_cast<std::uint32_t>(num::clamp(std::isnan(v) ? if_nan : v, 0, kU32Max));
  };
  const std::uint32_t left = edge(std::floor(x * sx), 0);
  const std::uint32_t top = edge(std::floor(y * sy), 0);
  const double r = std::ceil((x + width) * sx), b = std::ceil((y + height) * sy);
  const std::uint32_t right = edge(std::isnan(r) ? r : std::min<double>(r, image_width), image_width);
  const std::uint32_t bottom = edge(std::isnan(b) ? b : std::min<double>(b, image_height), image_height);
  // This has to precede the unsigned subtractions, which would wrap around. It refuses negative or
  // empty sizes and boxes lying wholly outside the frame.
  if (right <= left || bottom <= top) return fail("Drag a larger area.");
  return FrameRect{left, top, right - left, bottom - top};
}

// Intersects a frame box with the selection and makes the result relative to the selection's
// corner. A box at x 100, 50 wide, in a selection at 120, 200 wide, spans 120 to 150 and comes
// back as x 0, width 30.
Result<FrameRect> clip_to_selection(const FrameRect& box, const MarkStage& stage) {
  constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Widened to 64 bits because the corner is signed and a corner plus a size can exceed 32 bits.
  const std::int64_t sel_x = stage.sel_x, sel_y = stage.sel_y;
  const std::int64_t left = std::max<std::int64_t>(box.x, sel_x);
  const std::int64_t top = std::max<std::int64_t>(box.y, sel_y);
  const std::int64_t right = std::min(std::min<std::int64_t>(std::int64_t{box.x} + box.width, kMax),
                                      std::min(sel_x + stage.sel_width, kMax));
  const std::int64_t bottom = std::min(std::min<std::int64_t>(std::int64_t{box.y} + box.height, kMax),
                                       std::min(sel_y + stage.sel_height, kMax));
  // No overlap and an overlap thinner than 2 pixels get different messages, so this test must come
  // first.
  if (right <= left || bottom <= top) return fail("Drag inside the selection.");
  if (right - left < 2 || bottom - top < 2) return fail("Drag a larger area.");
  return FrameRect{num::saturate_int<std::uint32_t>(left - sel_x),
                   num::saturate_int<std::uint32_t>(top - sel_y),
                   num::saturate_int<std::uint32_t>(right - left),
                   num::saturate_int<std::uint32_t>(bottom - top)};
}

Result<SelectionRect> check_shape_box(double x, double y, double width, double height, double rotation,
                                      const MarkStage& stage) {
  // A rotation that is not finite is treated like none for the box, which is then clipped.
  if (rotation == 0 || !std::isfinite(rotation)) {
    auto box = check_mark_region(x, y, width, height, stage.stage_width, stage.stage_height, stage.image_width,
                                 stage.image_height);
    if (!box) return fail(box.error());
    auto clipped = clip_to_selection(*box, stage);
    if (!clipped) return fail(clipped.error());
    return SelectionRect{num::saturate_int<std::int32_t>(std::int64_t{clipped->x}),
                         num::saturate_int<std::int32_t>(std::int64_t{clipped->y}), clipped->width, clipped->height};
  }
  // The unrotated path gets this test from check_mark_region; here it must run before the
  // divisions below.
  if (!(stage.stage_width > 0) || !(stage.stage_height > 0) || stage.image_width == 0 || stage.image_height == 0)
    return fail("The screen size is not ready.");
  const double sx = stage.image_width / stage.stage_width, sy = stage.image_height / stage.stage_height;
  // Far past the picture nothing is drawn; the bound only keeps the numbers in range.
  const double bound = 4.0 * std::max(stage.image_width, stage.image_height);
  // A rotated box is only bounded, not clipped, since cutting it before the turn would change the
  // shape being turned. Its corner may therefore be negative. For a 1920 x 1080 frame the edges
  // stay within -7680 to 7680.
  const auto edge = [&](double v, std::int32_t origin) { return std::clamp(v - origin, -bound, bound); };
  const double left = edge(std::floor(x * sx), stage.sel_x), top = edge(std::floor(y * sy), stage.sel_y);
  const double right = edge(std::ceil((x + width) * sx), stage.sel_x);
  const double bottom = edge(std::ceil((y + height) * sy), stage.sel_y);
  // The negated form refuses a NaN difference as well as a box that is too thin or has a negative
  // size.
  if (!(right - left >= 2) || !(bottom - top >= 2)) return fail("Drag a larger area.");
  return SelectionRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                       static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

// Appends to marks without clearing it, so calls for successive records build up one list in
// order. A new type in the MarkInput variant does not compile until it has a handler here.
Status build_mark(const MarkInput& input, const MarkStage& stage, std::vector<Mark>& marks) {
  return std::visit(Overload{
                        [&](const ShapeInput& in) { return build_shape(in, stage, marks); },
                        [&](const PenInput& in) { return build_pen(in, stage, marks); },
                        [&](const LineInput& in) { return build_line(in, stage, marks); },
                        [&](const EraseInput& in) { return build_erase(in, stage, marks); },
                        [&](const StepInput& in) { return build_step(in, stage, marks); },
                        [&](const TextInput& in) { return build_text(in, stage, marks); },
                        [&](const CoverInput& in) { return build_cover(in, stage, marks); },
                    },
                    input);
}

}  // namespace tovenix::marks
