#pragma once
// A validated mark as the host keeps and draws it: one of seven kinds, in pixels of the captured
// frame measured from the selection's top-left corner. Marks own their points and rasters outright,
// so copying a Mark is a deep copy and dropping one releases everything it holds.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace tovenix::marks {

// A colour as four bytes red, green, blue, alpha: the byte order of a frame pixel.
struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

enum class LineStyle : std::uint8_t { solid = 0, dash = 1, dot = 2, dashdot = 3, dashdotdot = 4 };
// A shape's fill; a pen's blend uses translucent and multiply only.
enum class FillStyle : std::uint8_t { none = 0, solid = 1, translucent = 2, multiply = 3 };
enum class ShapeKind : std::uint8_t { rect = 0, ellipse = 1, circle = 2 };
enum class StepFace : std::uint8_t { fill = 0, ring = 1, hollow = 2, plain = 3, square = 4 };
enum class StepSeries : std::uint8_t { decimal = 0, roman = 1, upper = 2, lower = 3 };
enum class CoverMode : std::uint8_t { mosaic = 0, blur = 1, solid = 2 };
// Used while a line is built; the mark keeps only the resulting path and head pieces.
enum class LineMode : std::uint8_t { line = 0, poly = 1, curve = 2 };
enum class HeadKind : std::uint8_t {
  none = 0, triangle = 1, open = 2, stealth = 3, dot = 4, diamond = 5, bar = 6
};

struct PointI {
  std::int32_t x = 0, y = 0;
  bool operator==(const PointI&) const = default;
};

struct PointF {
  double x = 0, y = 0;
  bool operator==(const PointF&) const = default;
};

// Pieces of an arrow head, in frame pixels relative to the selection.
struct HeadPolygon {  // closed and filled (even-odd)
  std::vector<PointF> points;
  bool operator==(const HeadPolygon&) const = default;
};
struct HeadPolyline {  // open and stroked
  std::vector<PointF> points;
  double width = 0;
  bool operator==(const HeadPolyline&) const = default;
};
struct HeadDisk {  // filled circle
  double cx = 0, cy = 0, radius = 0;
  bool operator==(const HeadDisk&) const = default;
};
using HeadShape = std::variant<HeadPolygon, HeadPolyline, HeadDisk>;

struct ShapeMark {
  double rotation = 0;  // degrees about the box centre
  // The box's corner in the selection's picture. An unturned box lies inside it; a turned one is kept
  // whole, so its corner may lie outside.
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  std::uint32_t stroke = 1;
  std::uint32_t radius = 0;
  Rgba color;
  LineStyle line = LineStyle::solid;
  FillStyle fill = FillStyle::none;
  ShapeKind shape = ShapeKind::rect;
  bool marker = false;
  bool operator==(const ShapeMark&) const = default;
};

struct PenMark {
  std::vector<PointI> points;
  std::uint32_t stroke = 1;
  Rgba color{};
  bool highlight = false;
  FillStyle blend = FillStyle::translucent;
  LineStyle line = LineStyle::solid;
  bool operator==(const PenMark&) const = default;
};

struct LineMark {
  std::vector<PointI> points;  // the body: smoothed for curves, shortened under its heads
  std::uint32_t stroke = 1;
  Rgba color;
  bool highlight = false;
  FillStyle blend = FillStyle::translucent;
  LineStyle line = LineStyle::solid;
  std::vector<HeadShape> heads;  // the end head's pieces first, then the start head's
  bool operator==(const LineMark&) const = default;
};

struct EraseRect {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const EraseRect&) const = default;
};

struct EraseMark {
  std::vector<PointI> points;  // brush form
  double brush_radius = 0;     // brush form: half the brush width
  std::optional<EraseRect> rect;  // rectangle form
  bool original = false;          // also erase the captured picture, by inpainting
  bool operator==(const EraseMark&) const = default;
};

struct StepMark {
  std::vector<std::uint8_t> note_pixels;  // RGBA rows; empty without a note
  std::int32_t x = 0, y = 0;              // badge centre
  std::uint32_t n = 1;
  std::uint32_t size = 1;
  Rgba color;
  std::int32_t guide_length = 0;
  std::int32_t note_x = 0, note_y = 0;  // offset of the note from the badge centre
  std::uint32_t note_width = 0, note_height = 0;
  bool arrow = false;
  StepSeries series = StepSeries::decimal;
  StepFace face = StepFace::fill;
  bool operator==(const StepMark&) const = default;
};

struct TextMark {
  std::vector<std::uint8_t> pixels;  // RGBA rows, not premultiplied
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  bool operator==(const TextMark&) const = default;
};

struct CoverMark {
  std::vector<PointI> points;  // brush form
  std::uint32_t x = 0, y = 0, width = 0, height = 0;  // rectangle form
  std::uint32_t amount = 2;
  Rgba color;
  std::uint32_t grain = 2;
  bool brush = false;
  CoverMode mode = CoverMode::mosaic;
  bool operator==(const CoverMark&) const = default;
};

using Mark = std::variant<ShapeMark, PenMark, LineMark, EraseMark, StepMark, TextMark, CoverMark>;

// Marks are plain values; a copy is deep. Named for the callers that take a copy of the session's
// marks to render away from its lock.
inline Mark clone_mark(const Mark& mark) { return mark; }

// The geometry a conversion runs against: the stage the page drew on, the whole frame and the
// selection inside it.
struct MarkStage {
  double stage_width = 0;
  double stage_height = 0;
  std::uint32_t image_width = 0;
  std::uint32_t image_height = 0;
  std::int32_t sel_x = 0;
  std::int32_t sel_y = 0;
  std::uint32_t sel_width = 0;
  std::uint32_t sel_height = 0;
};

}  // namespace tovenix::marks
