/*
 * Builds a coverage mask for an erase mark from its rectangle or brush path, then copies the
 * masked pixels from a stored copy of the frame back onto the picture. PristineFrame takes those
 * copies first, sized by erase_reach, and holds one entry for each erase mark in mark order. With
 * `original` set, draw_erase first inpaints the masked area inside the stored copy and hands the
 * result to later entries. Erase marks must therefore be drawn in order, each with its own index.
 */
#include "marks/erase.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "marks/inpaint.h"

namespace tovenix::marks {
namespace {

using i64 = std::int64_t;

constexpr double kBrushDegenerateSq = 0.01;

std::vector<SegmentTest> brush_segments(const EraseMark& erase) {
  std::vector<SegmentTest> segments;
  const auto& p = erase.points;
  const auto add = [&](PointI a, PointI b) {
    segments.emplace_back(Segment{static_cast<double>(a.x), static_cast<double>(a.y), static_cast<double>(b.x),
                                  static_cast<double>(b.y)},
                          erase.brush_radius, kBrushDegenerateSq);
  };
  // A single click becomes a segment of zero length, because the loop below needs two points to
  // add anything.
  if (p.size() == 1) add(p[0], p[0]);
  for (std::size_t i = 0; i + 1 < p.size(); ++i) add(p[i], p[i + 1]);
  return segments;
}

// The box every masked pixel lies in.
SpanBox candidate_box(const EraseMark& erase, std::uint32_t width, std::uint32_t height) {
  // Clamping both ends collapses a rectangle wholly outside the frame to an empty span: x0 = -30
  // and x1 = -5 both become 0.
  if (erase.rect)
    return {{std::clamp<i64>(erase.rect->x0, 0, width), std::clamp<i64>(erase.rect->x1, 0, width)},
            {std::clamp<i64>(erase.rect->y0, 0, height), std::clamp<i64>(erase.rect->y1, 0, height)}};
  SpanBox all;
  for (const auto& s : brush_segments(erase)) all = unite(all, segment_box(s, width, height));
  return all;
}

// A quarter of the longer side, but at least 24 pixels: a 200 x 80 box gets 50, a 60 x 40 box gets
// 24 instead of 15.
i64 inpaint_margin(const SpanBox& box) {
  return std::max<i64>(std::max(box.xs.hi - box.xs.lo, box.ys.hi - box.ys.lo) / 4, 24);
}

SpanBox widened(const SpanBox& box, i64 margin, std::uint32_t width, std::uint32_t height) {
  return {{std::max<i64>(box.xs.lo - margin, 0), std::min<i64>(box.xs.hi + margin, width)},
          {std::max<i64>(box.ys.lo - margin, 0), std::min<i64>(box.ys.hi + margin, height)}};
}

// The empty check matters beyond zero sizes: with both spans reversed, the product of two negative
// lengths would come out positive.
i64 area(const SpanBox& box) { return box.empty() ? 0 : (box.xs.hi - box.xs.lo) * (box.ys.hi - box.ys.lo); }

CoverageMask build_mask(const EraseMark& erase, std::uint32_t width, std::uint32_t height,
                        std::vector<std::uint8_t>& storage) {
  const SpanBox box = candidate_box(erase, width, height);
  CoverageMask mask(box, storage);
  if (box.empty()) return mask;
  if (erase.rect) {
    for (i64 y = box.ys.lo; y < box.ys.hi; ++y) mask.set_run(y, box.xs.lo, box.xs.hi);
    return mask;
  }
  for (const auto& s : brush_segments(erase))
    for_each_covered_run(s, segment_box(s, width, height),
                         [&](i64 y, i64 x0, i64 x1) { mask.set_run(y, x0, x1); });
  return mask;
}

// The smallest box holding every set pixel of the mask; empty when none is set. A row's touched
// span starts and ends on set pixels, so the spans give the box without walking the pixels.
SpanBox tight_box(const CoverageMask& mask) {
  if (mask.empty()) return {};
  // Starts inside out, so the first touched row replaces every bound. If no row is touched it
  // stays reversed, and the return below turns it into an empty box.
  SpanBox box{{std::numeric_limits<i64>::max(), std::numeric_limits<i64>::min()},
               {std::numeric_limits<i64>::max(), std::numeric_limits<i64>::min()}};
  for (i64 y = mask.box().ys.lo; y < mask.box().ys.hi; ++y) {
    const Span r = mask.touched(y);
    if (r.empty()) continue;
    box.xs.lo = std::min(box.xs.lo, r.lo), box.xs.hi = std::max(box.xs.hi, r.hi);
    box.ys.lo = std::min(box.ys.lo, y), box.ys.hi = std::max(box.ys.hi, y + 1);
  }
  return box.xs.hi <= box.xs.lo ? SpanBox{} : box;
}

}  // namespace

// Without `original` only masked pixels are read back, so the box needs no margin. PristineFrame
// sizes its snapshots with this, so it must never be smaller than what draw_erase reads or
// inpaints.
SpanBox erase_reach(const EraseMark& erase, std::uint32_t width, std::uint32_t height) {
  const SpanBox box = candidate_box(erase, width, height);
  if (box.empty() || !erase.original) return box;
  // The inpainting region widens the mask's own box, which lies inside this one, by a margin that
  // only grows with the box: widening this box by its margin holds every region.
  return widened(box, inpaint_margin(box), width, height);
}

PristineFrame::PristineFrame(const Canvas& frame, std::span<const Mark> marks) {
  i64 total = 0;
  for (const Mark& mark : marks)
    if (const auto* erase = std::get_if<EraseMark>(&mark)) {
      // An entry is added even when the reach is empty, so that indices keep matching the erase
      // marks' order.
      snapshots_.push_back({erase_reach(*erase, frame.width, frame.height)});
      total += area(snapshots_.back().box);
    }
  if (snapshots_.empty()) return;
  // Overlaps count twice in the total. On a 100 x 100 frame, two reaches of 80 x 80 add up to
  // 12800 pixels, more than 10000, so one full copy is cheaper.
  if (total > i64{frame.width} * frame.height) {
    const std::size_t bytes = std::size_t{frame.width} * frame.height * 4;
    std::uint8_t* copy = storage_.emplace_back(std::make_unique_for_overwrite<std::uint8_t[]>(bytes)).get();
    std::memcpy(copy, frame.pixels, bytes);
    for (auto& s : snapshots_) {
      if (s.box.empty()) continue;
      // The base points at the box's corner within the full copy and the stride is the frame's
      // width, so at() works the same for shared and separate snapshots.
      s.base = copy + (static_cast<std::size_t>(s.box.ys.lo) * frame.width + static_cast<std::size_t>(s.box.xs.lo)) * 4;
      s.stride = frame.width;
      s.shared = true;
    }
    return;
  }
  for (auto& s : snapshots_) {
    // An empty reach keeps a null base. draw_erase never reads it, since the mask is then empty
    // too and it returns early.
    if (s.box.empty()) continue;
    s.stride = static_cast<std::size_t>(s.box.xs.hi - s.box.xs.lo);
    const std::size_t bytes = s.stride * static_cast<std::size_t>(s.box.ys.hi - s.box.ys.lo) * 4;
    s.base = storage_.emplace_back(std::make_unique_for_overwrite<std::uint8_t[]>(bytes)).get();
    for (i64 y = s.box.ys.lo; y < s.box.ys.hi; ++y)
      std::memcpy(at(&s - snapshots_.data(), s.box.xs.lo, y), frame.at(s.box.xs.lo, y), s.stride * 4);
  }
}

const std::uint8_t* PristineFrame::at(std::size_t erase, i64 x, i64 y) const {
  const Snapshot& s = snapshots_[erase];
  return s.base + (static_cast<std::size_t>(y - s.box.ys.lo) * s.stride + static_cast<std::size_t>(x - s.box.xs.lo)) * 4;
}

std::uint8_t* PristineFrame::at(std::size_t erase, i64 x, i64 y) {
  return const_cast<std::uint8_t*>(std::as_const(*this).at(erase, x, y));
}

Canvas PristineFrame::canvas(std::size_t erase) const {
  const Snapshot& s = snapshots_[erase];
  // The width is the stride, because rows are stepped by it. In a shared copy that is wider than
  // the box, so users must stay within the box's columns.
  return {static_cast<std::uint32_t>(s.stride), static_cast<std::uint32_t>(s.box.ys.hi - s.box.ys.lo), s.base};
}

// Without this, a later erase over the same pixels would bring the captured content back from its
// own, unfilled snapshot.
void PristineFrame::carry_forward(std::size_t erase, const CoverageMask& filled) {
  const Snapshot& from = snapshots_[erase];
  for (std::size_t j = erase + 1; j < snapshots_.size(); ++j) {
    const Snapshot& to = snapshots_[j];
    if (to.box.empty() || (from.shared && to.shared)) continue;  // one buffer: already there
    const SpanBox& m = filled.box();
    const i64 x0 = std::max(m.xs.lo, to.box.xs.lo), x1 = std::min(m.xs.hi, to.box.xs.hi);
    const i64 y0 = std::max(m.ys.lo, to.box.ys.lo), y1 = std::min(m.ys.hi, to.box.ys.hi);
    for (i64 y = y0; y < y1; ++y)
      for (i64 x = x0; x < x1; ++x)
        if (filled.test(x, y)) std::memcpy(at(j, x, y), at(erase, x, y), 4);
  }
}

void draw_erase(const Canvas& picture, PristineFrame& pristine, std::size_t index, const EraseMark& erase,
                Scratch& scratch) {
  const CoverageMask mask = build_mask(erase, picture.width, picture.height, scratch.mask);
  const SpanBox bounds = tight_box(mask);
  if (bounds.empty()) return;

  if (erase.original) {
    // The margin comes from the pixels really set, not from the candidate box, so the region can
    // be smaller than the snapshot but stays inside it.
    const SpanBox box = widened(bounds, inpaint_margin(bounds), picture.width, picture.height);
    const i64 ox = pristine.origin_x(index), oy = pristine.origin_y(index);
    // The region is in snapshot coordinates: a box starting at x = 80 in a snapshot starting at x
    // = 75 gives 5.
    InpaintRegion region{box.xs.lo - ox, box.ys.lo - oy, box.xs.hi - box.xs.lo, box.ys.hi - box.ys.lo, {}};
    region.mask.assign(static_cast<std::size_t>(region.width * region.height), 0);
    mask.for_each_run([&](i64 y, i64 x0, i64 x1) {
      std::memset(&region.mask[static_cast<std::size_t>((y - box.ys.lo) * region.width + (x0 - box.xs.lo))], 1,
                  static_cast<std::size_t>(x1 - x0));
    });
    inpaint(pristine.canvas(index), region);
    pristine.carry_forward(index, mask);
  }
  // Runs after inpainting, so it picks up the filled pixels. Only masked pixels are written; the
  // margin served as surroundings and stays as drawn on the picture.
  mask.for_each_run([&](i64 y, i64 x0, i64 x1) {
    std::memcpy(picture.at(x0, y), pristine.at(index, x0, y), static_cast<std::size_t>(x1 - x0) * 4);
  });
}

}  // namespace tovenix::marks
