#pragma once
// A deterministic scrolling page for the stitcher's tests and benchmarks: text-like glyph blocks in
// paragraphs, a sticky header and footer, a scroll bar at the far side whose thumb follows the scroll
// position, and an optional blinking caret in the text. Every pixel is computed from its position,
// so a 30000-row page costs no memory until a frame is asked for.

#include <cstdint>

#include "base/rgba_image.h"

namespace tovenix::longcap::testing {

struct DocumentShape {
  std::uint32_t width = 600;         // frame width (the scroll bar included)
  std::uint32_t viewport = 700;      // frame height
  std::uint32_t content_rows = 4000;  // rows of the scrolling content
  std::uint32_t header = 40;          // sticky rows at the top of every frame
  std::uint32_t footer = 30;          // sticky rows at the bottom of every frame
  std::uint32_t scroll_bar = 12;      // width of the scroll bar track at the far side (0: none)
  bool caret = false;                 // a caret that shows in every other frame
  std::uint32_t seed = 7;
};

class SyntheticDocument {
 public:
  explicit SyntheticDocument(DocumentShape shape) : shape_(shape) {}

  const DocumentShape& shape() const { return shape_; }
  // Rows of content a frame shows.
  std::uint32_t visible_rows() const { return shape_.viewport - shape_.header - shape_.footer; }
  // The largest scroll position.
  std::uint32_t max_scroll() const { return shape_.content_rows - visible_rows(); }

  // The frame at scroll position `pos` (clamped), as a vertical capture grabs it. `index` counts
  // frames and drives the caret.
  RgbaImage frame(std::uint32_t pos, std::uint32_t index = 0) const;
  // The same frame turned for a horizontal capture (the page scrolls sideways).
  RgbaImage frame_horizontal(std::uint32_t pos, std::uint32_t index = 0) const;

  // The pixel of content row `row` at column `col` (no caret, no scroll bar).
  void content_pixel(std::uint32_t row, std::uint32_t col, std::uint8_t* out) const;

 private:
  DocumentShape shape_;
};

// A transposed copy (column x of the input becomes row x of the output).
RgbaImage transpose(const RgbaImage& image);

}  // namespace tovenix::longcap::testing
