#include "marks/rasterizer.h"

#include <algorithm>
#include <vector>

#include "base/picture_work.h"
#include "marks/canvas.h"
#include "marks/covers.h"
#include "marks/erase.h"
#include "marks/shape_raster.h"
#include "marks/step_badges.h"
#include "marks/stroke.h"
#include "marks/text_raster.h"

namespace tovenix::marks {
namespace {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace

void draw_marks(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                std::span<const Mark> marks) {
  if (pixels.size() != std::uint64_t{width} * height * 4 || width == 0 || height == 0) return;
  count_picture_work(PictureWork::Render);
  const Canvas picture{width, height, pixels.data()};

  // Only erase marks read the frame as it was received, and only where they reach; the snapshots
  // are taken before anything is drawn.
  PristineFrame pristine(picture, marks);
  std::size_t erase_index = 0;
  Scratch scratch;

  for (const Mark& mark : marks) {
    std::visit(Overload{
                   [&](const ShapeMark& m) { draw_shape(picture, m); },
                   [&](const PenMark& m) {
                     draw_stroke(picture, m.points, m.stroke, m.color, m.highlight, m.blend, m.line, scratch);
                   },
                   [&](const LineMark& m) {
                     // A line body is a pen that neither highlights nor multiplies.
                     draw_stroke(picture, m.points, m.stroke, m.color, false, FillStyle::translucent, m.line,
                                 scratch);
                     for (const auto& head : m.heads) draw_head(picture, head, m.color);
                   },
                   [&](const EraseMark& m) { draw_erase(picture, pristine, erase_index++, m, scratch); },
                   [&](const StepMark& m) { draw_step(picture, m); },
                   [&](const TextMark& m) { draw_text(picture, m); },
                   [&](const CoverMark& m) { draw_cover(picture, m, scratch); },
               },
               mark);
  }
}

}  // namespace tovenix::marks
