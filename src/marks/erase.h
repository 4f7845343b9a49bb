#pragma once
// Erase marks bring back, inside their area, the frame as the render received it, removing the marks
// drawn before them; with `original` set they first fill that area of the received frame in from its
// surroundings, so that the captured content itself disappears.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "marks/canvas.h"
#include "marks/coverage.h"
#include "marks/mark.h"

namespace tovenix::marks {

// The frame as the render received it, kept only where erase marks will read it: one snapshot per
// erase mark over the area it can reach (its mask's box, widened by the inpainting margin), taken
// before anything is drawn. When those areas add up to more than the frame, one copy of the whole
// frame serves them all. Inpainting rewrites the received frame, so an erase's filled pixels are
// carried into the snapshots of the erase marks after it.
class PristineFrame {
 public:
  PristineFrame(const Canvas& frame, std::span<const Mark> marks);

  // The snapshot of the erase mark with this index among the erase marks, in frame coordinates.
  const std::uint8_t* at(std::size_t erase, std::int64_t x, std::int64_t y) const;
  std::uint8_t* at(std::size_t erase, std::int64_t x, std::int64_t y);
  // The snapshot as a canvas of its own and the frame position of its top-left corner.
  Canvas canvas(std::size_t erase) const;
  std::int64_t origin_x(std::size_t erase) const { return snapshots_[erase].box.xs.lo; }
  std::int64_t origin_y(std::size_t erase) const { return snapshots_[erase].box.ys.lo; }

  // Carries the masked pixels of one erase's snapshot into the later snapshots that hold them.
  void carry_forward(std::size_t erase, const CoverageMask& filled);

 private:
  struct Snapshot {
    SpanBox box;          // frame pixels it holds
    std::uint8_t* base = nullptr;  // pixel (box.xs.lo, box.ys.lo)
    std::size_t stride = 0;        // pixels per row
    bool shared = false;           // the one copy of the whole frame
  };
  // Every byte of a snapshot is copied from the frame at once, so its memory is not cleared first.
  std::vector<std::unique_ptr<std::uint8_t[]>> storage_;
  std::vector<Snapshot> snapshots_;
};

// The frame pixels an erase mark can read or rewrite.
SpanBox erase_reach(const EraseMark& erase, std::uint32_t width, std::uint32_t height);

void draw_erase(const Canvas& picture, PristineFrame& pristine, std::size_t index, const EraseMark& erase,
                Scratch& scratch);

}  // namespace tovenix::marks
