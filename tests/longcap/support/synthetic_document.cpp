/*
 * Builds test pages by hashing coordinates instead of storing a picture. frame() lays the fixed
 * header and footer, the scroll bar and the content into one viewport, and asks content_pixel()
 * for the content's pixels, so a test can call the same method to work out what a stitched picture
 * must hold. Nothing changes between calls: the same shape, position and index give the same frame
 * in whatever order frames are requested.
 */
#include "synthetic_document.h"

#include <algorithm>

namespace tovenix::longcap::testing {
namespace {

// Unsigned arithmetic wraps by definition, so the hash is the same on every run. Different
// multipliers make the order of the arguments matter.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  return h ^ (h >> 15);
}

void put(std::uint8_t* px, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  px[0] = r;
  px[1] = g;
  px[2] = b;
  px[3] = 255;
}

constexpr std::uint32_t kLine = 18;

}  // namespace

void SyntheticDocument::content_pixel(std::uint32_t row, std::uint32_t col, std::uint8_t* out) const {
  const std::uint32_t line = row / kLine, in_line = row % kLine;
  const std::uint32_t paragraph = line / 9;
  // Every ninth line is a blank gap between paragraphs; lines end at a ragged right margin.
  const std::uint32_t right = shape_.width - shape_.scroll_bar;
  const std::uint32_t ragged = mix(shape_.seed, line, 1);
  const std::uint32_t line_end = ragged % 4 == 0 ? right - ragged % std::max(1u, right / 3) : right;
  // Columns left of 16 must return here, since `col - 16` below is unsigned and would wrap. Rows 3
  // to 14 of a line leave the 12 rows of a glyph.
  const bool blank = line % 9 == 8 || col < 16 || col >= line_end || in_line < 3 || in_line > 14;
  const std::uint8_t paper = static_cast<std::uint8_t>(240 + paragraph % 3 * 5);
  if (blank) return put(out, paper, paper, paper);
  // Glyph cells 8 px wide with a 2 px gap; each glyph is a 6 x 12 bit pattern of its own.
  const std::uint32_t cell = (col - 16) / 8, in_cell = (col - 16) % 8;
  // The offset of 1000 draws a hash separate from the one that shapes this cell's glyph; about one
  // cell in seven becomes a space.
  const std::uint32_t word_break = mix(shape_.seed, line, cell + 1000) % 7 == 0;
  if (in_cell >= 6 || word_break) return put(out, paper, paper, paper);
  const std::uint32_t glyph = mix(shape_.seed, line, cell);
  // Runs from 0 to 71, more than one 32-bit hash holds, so `bit / 32` picks one of three. Row 10,
  // column 4 gives bit 46: hash 1, bit 14.
  const std::uint32_t bit = (in_line - 3) * 6 + in_cell;
  const bool ink = (mix(glyph, bit / 32, 3) >> (bit % 32)) & 1;
  if (!ink) return put(out, paper, paper, paper);
  const std::uint8_t tone = static_cast<std::uint8_t>(20 + paragraph * 37 % 60);
  put(out, tone, static_cast<std::uint8_t>(tone / 2 + 10), static_cast<std::uint8_t>(tone + 40));
}

RgbaImage SyntheticDocument::frame(std::uint32_t pos, std::uint32_t index) const {
  pos = std::min(pos, max_scroll());
  const DocumentShape& s = shape_;
  RgbaImage img;
  img.width = s.width;
  img.height = s.viewport;
  img.pixels.resize(std::size_t{s.width} * s.viewport * 4);
  const std::uint32_t content_cols = s.width - s.scroll_bar;
  const std::uint32_t visible = visible_rows();
  const std::uint32_t thumb = std::max(20u, visible * visible / s.content_rows);
  // With the default shape the thumb is 630 * 630 / 4000 = 99 rows, and at the last position,
  // 3370, its top is 531, so it ends exactly at the track's 630. A page that cannot scroll would
  // divide by zero.
  const std::uint32_t thumb_top = max_scroll() == 0 ? 0 : (visible - thumb) * pos / max_scroll();
  for (std::uint32_t y = 0; y < s.viewport; ++y) {
    for (std::uint32_t x = 0; x < s.width; ++x) {
      std::uint8_t* px = img.pixels.data() + (std::size_t{y} * s.width + x) * 4;
      if (y < s.header) {
        // A toolbar with a few fixed labels.
        const bool label = y > 12 && y < 28 && x > 20 && x < 300 && mix(1, x / 7, y) % 3 == 0;
        put(px, label ? 60 : 210, label ? 60 : 220, label ? 70 : 235);
      } else if (y >= s.viewport - s.footer) {
        const bool text = y > s.viewport - s.footer + 8 && y < s.viewport - 8 && x > 10 && x < 200 && mix(2, x / 5, y) % 4 == 0;
        put(px, text ? 250 : 50, text ? 250 : 55, text ? 250 : 60);
      } else if (x >= content_cols) {
        const std::uint32_t v = y - s.header;
        const bool on_thumb = v >= thumb_top && v < thumb_top + thumb && x > content_cols + 2 && x < s.width - 2;
        // A quiet thumb, as overlay scroll bars draw it.
        const std::uint8_t tone = on_thumb ? 214 : 228;
        put(px, tone, tone, tone);
      } else {
        const std::uint32_t row = pos + (y - s.header);
        content_pixel(row, x, px);
        // Tied to content rows, so the caret scrolls with the text; it must follow
        // content_pixel(), which would overwrite it.
        if (s.caret && index % 2 == 0 && row >= 300 && row < 316 && x >= 200 && x < 202) put(px, 0, 0, 0);
      }
    }
  }
  return img;
}

RgbaImage SyntheticDocument::frame_horizontal(std::uint32_t pos, std::uint32_t index) const {
  return transpose(frame(pos, index));
}

// Applying it twice restores the image, which lets a picture from a horizontal capture be turned
// back and compared with the upright page.
RgbaImage transpose(const RgbaImage& image) {
  RgbaImage out;
  out.width = image.height;
  out.height = image.width;
  out.pixels.resize(image.pixels.size());
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x)
      std::copy_n(image.pixels.data() + (std::size_t{y} * image.width + x) * 4, 4,
                  out.pixels.data() + (std::size_t{x} * out.width + y) * 4);
  return out;
}

}  // namespace tovenix::longcap::testing
