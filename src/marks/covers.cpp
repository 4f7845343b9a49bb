#include "marks/covers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "marks/coverage.h"

namespace tovenix::marks {
namespace {

using i64 = std::int64_t;

// Rows of RGBA pixels that need not lie back to back: a block of a larger picture.
struct Strided {
  std::uint8_t* data;
  std::size_t stride;  // bytes from one row to the next
  std::uint8_t* row(i64 y) const { return data + static_cast<std::size_t>(y) * stride; }
};

// floor(sum / taps) for the window sums of the blur, as a multiplication. For radii up to 48 (all the
// covers use) the sums stay below 2^15 and m = ceil(2^24 / taps) gives exact quotients in 32 bits:
// the error of m times a sum stays below 2^24 while 255 * taps^2 does, and the product below 2^32.
// Larger radii divide.
class WindowMean {
 public:
  explicit WindowMean(std::uint32_t radius)
      : taps_(2 * std::uint64_t{radius} + 1),
        small_(taps_ <= 97),
        reciprocal_(static_cast<std::uint32_t>(((std::uint64_t{1} << 24) + taps_ - 1) / taps_)) {}
  bool small() const { return small_; }
  std::uint8_t operator()(std::uint32_t sum) const { return static_cast<std::uint8_t>((sum * reciprocal_) >> 24); }
  std::uint8_t operator()(i64 sum) const { return static_cast<std::uint8_t>(static_cast<std::uint64_t>(sum) / taps_); }

 private:
  std::uint64_t taps_;
  bool small_;
  std::uint32_t reciprocal_;
};

// The window sum of the first position: r copies of the first pixel before the edge, the pixels
// themselves, and copies of the last pixel for the part of the window past the far edge. Costs no
// more than the line, however large the radius.
template <class At, class Sums>
void first_window(const At& at, i64 r, i64 last, Sums& sum, std::size_t channels) {
  using Sum = std::remove_reference_t<decltype(sum[0])>;
  for (std::size_t c = 0; c < channels; ++c) sum[c] = static_cast<Sum>(r * at(0)[c]);
  for (i64 i = 0; i <= std::min(r, last); ++i)
    for (std::size_t c = 0; c < channels; ++c) sum[c] = static_cast<Sum>(sum[c] + at(i)[c]);
  if (r > last)
    for (std::size_t c = 0; c < channels; ++c) sum[c] = static_cast<Sum>(sum[c] + (r - last) * at(last)[c]);
}

// Each row's pixels averaged along the row, edge pixels repeated.
template <class Sum>
void blur_rows_with(const Strided& from, const Strided& to, std::uint32_t width, std::uint32_t height,
                    std::uint32_t radius) {
  const WindowMean mean(radius);
  const auto r = static_cast<i64>(radius);
  const i64 last = i64{width} - 1;
  for (i64 y = 0; y < i64{height}; ++y) {
    const std::uint8_t* src = from.row(y);
    std::uint8_t* dst = to.row(y);
    const auto at = [&](i64 i) { return src + static_cast<std::size_t>(std::clamp<i64>(i, 0, last)) * 4; };
    // A running sum over the window: add the pixel entering, drop the one leaving.
    std::array<Sum, 4> window{};
    first_window(at, r, last, window, 4);
    Sum s0 = window[0], s1 = window[1], s2 = window[2], s3 = window[3];
    for (i64 i = 0; i <= last; ++i) {
      std::uint8_t* out = dst + i * 4;
      out[0] = mean(s0), out[1] = mean(s1), out[2] = mean(s2), out[3] = mean(s3);
      const std::uint8_t* in = src + std::min(i + r + 1, last) * 4;
      const std::uint8_t* gone = src + std::max<i64>(i - r, 0) * 4;
      s0 = static_cast<Sum>(s0 + in[0] - gone[0]);
      s1 = static_cast<Sum>(s1 + in[1] - gone[1]);
      s2 = static_cast<Sum>(s2 + in[2] - gone[2]);
      s3 = static_cast<Sum>(s3 + in[3] - gone[3]);
    }
  }
}

// Each column averaged down the column, all columns at once so that every read and write walks
// whole rows.
template <class Sum>
void blur_columns_with(const Strided& from, const Strided& to, std::uint32_t width, std::uint32_t height,
                       std::uint32_t radius) {
  const WindowMean mean(radius);
  const auto r = static_cast<i64>(radius);
  const i64 last = i64{height} - 1;
  const std::size_t row = std::size_t{width} * 4;
  const auto line = [&](i64 i) -> const std::uint8_t* { return from.row(std::clamp<i64>(i, 0, last)); };
  std::vector<Sum> sum(row, 0);
  first_window(line, r, last, sum, row);
  for (i64 y = 0; y <= last; ++y) {
    std::uint8_t* dst = to.row(y);
    for (std::size_t c = 0; c < row; ++c) dst[c] = mean(sum[c]);
    const std::uint8_t *in = line(y + r + 1), *gone = line(y - r);
    for (std::size_t c = 0; c < row; ++c) sum[c] = static_cast<Sum>(sum[c] + in[c] - gone[c]);
  }
}

void blur_rows(const Strided& from, const Strided& to, std::uint32_t width, std::uint32_t height,
               std::uint32_t radius) {
  if (WindowMean(radius).small())
    blur_rows_with<std::uint32_t>(from, to, width, height, radius);
  else
    blur_rows_with<i64>(from, to, width, height, radius);
}

void blur_columns(const Strided& from, const Strided& to, std::uint32_t width, std::uint32_t height,
                  std::uint32_t radius) {
  if (WindowMean(radius).small())
    blur_columns_with<std::uint32_t>(from, to, width, height, radius);
  else
    blur_columns_with<i64>(from, to, width, height, radius);
}

// The rectangle form's area inside the frame.
PixelBox cover_area(const Canvas& picture, const CoverMark& c) {
  const i64 right = std::min<i64>(std::min<i64>(i64{c.x} + c.width, std::numeric_limits<std::uint32_t>::max()),
                                  picture.width);
  const i64 bottom = std::min<i64>(std::min<i64>(i64{c.y} + c.height, std::numeric_limits<std::uint32_t>::max()),
                                   picture.height);
  return {{c.x, right}, {c.y, bottom}};
}

// Blocks are disjoint, so each can be averaged from the picture and written back before the next
// is read: the same as averaging from a copy taken before the first write.
void mosaic_rect(const Canvas& picture, const PixelBox& area, std::uint32_t amount) {
  const i64 block = amount < 3 ? 2 : amount;
  for (i64 by = area.ys.lo; by < area.ys.hi; by += block) {
    const i64 ey = std::min(by + block, area.ys.hi);
    for (i64 bx = area.xs.lo; bx < area.xs.hi; bx += block) {
      const i64 ex = std::min(bx + block, area.xs.hi);
      std::array<std::uint64_t, 4> sum{};
      for (i64 y = by; y < ey; ++y)
        for (const std::uint8_t *p = picture.at(bx, y), *end = picture.at(ex, y); p < end; p += 4)
          for (int k = 0; k < 4; ++k) sum[k] += p[k];
      const auto count = static_cast<std::uint64_t>((ex - bx) * (ey - by));
      std::array<std::uint8_t, 4> mean;
      for (int k = 0; k < 4; ++k) mean[k] = static_cast<std::uint8_t>(sum[k] / count);
      for (i64 y = by; y < ey; ++y)
        for (std::uint8_t *p = picture.at(bx, y), *end = picture.at(ex, y); p < end; p += 4)
          std::copy(mean.begin(), mean.end(), p);
    }
  }
}

void blur_rect(const Canvas& picture, const PixelBox& area, std::uint32_t amount, Scratch& scratch) {
  const auto radius = std::min<std::uint32_t>(std::max<std::uint32_t>(amount, 1), 48);
  const auto w = static_cast<std::uint32_t>(area.xs.hi - area.xs.lo);
  const auto h = static_cast<std::uint32_t>(area.ys.hi - area.ys.lo);
  // The horizontal pass reads the area out of the picture into the copy; the vertical pass writes
  // the result straight back.
  if (scratch.pixels.size() < std::size_t{w} * h * 4) scratch.pixels.resize(std::size_t{w} * h * 4);
  const Strided area_pixels{picture.at(area.xs.lo, area.ys.lo), std::size_t{picture.width} * 4};
  const Strided copy{scratch.pixels.data(), std::size_t{w} * 4};
  blur_rows(area_pixels, copy, w, h, radius);
  blur_columns(copy, area_pixels, w, h, radius);
}

void solid_rect(const Canvas& picture, const PixelBox& area, Rgba color) {
  for (i64 y = area.ys.lo; y < area.ys.hi; ++y)
    for (i64 x = area.xs.lo; x < area.xs.hi; ++x) write_pixel(picture.at(x, y), color, Blend::opaque);
}

// The stamps k = 0..n of a segment whose square may touch [0, limit) on one axis: the stamp's start
// is floor(a + (k / n) * (b - a) - side / 2), linear in k, so the range follows from two bounds.
// Returned widened by one on each side; the caller clips each stamp exactly.
std::pair<double, double> stamps_on_axis(double a, double b, double n, double side, double limit) {
  const double d = (b - a) / n;  // movement per stamp
  const double lo = -side - 1 - (a - side / 2), hi = limit + 1 - (a - side / 2);  // start - a0 in (lo, hi)
  if (d == 0) return lo < 0 && 0 < hi ? std::pair{0.0, n} : std::pair{1.0, 0.0};
  double k0 = lo / d, k1 = hi / d;
  if (k0 > k1) std::swap(k0, k1);
  return {std::floor(k0) - 1, std::ceil(k1) + 1};
}

void stamp_segment(const Canvas& picture, CoverageMask& mask, PointI a, PointI b, double side) {
  const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
  const double length = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
  const double n = std::max(std::ceil(length / (side / 2)), 1.0);
  const auto [x0, x1] = stamps_on_axis(ax, bx, n, side, picture.width);
  const auto [y0, y1] = stamps_on_axis(ay, by, n, side, picture.height);
  const double first = std::max({x0, y0, 0.0}), last = std::min({x1, y1, n});
  const auto side_px = static_cast<i64>(side);
  for (double k = first; k <= last; ++k) {
    const double left = std::floor(ax + (k / n) * (bx - ax) - side / 2);
    const double top = std::floor(ay + (k / n) * (by - ay) - side / 2);
    const Span xs = clip_span(left, left + static_cast<double>(side_px) - 1, picture.width);
    const Span ys = clip_span(top, top + static_cast<double>(side_px) - 1, picture.height);
    if (xs.empty()) continue;
    for (i64 y = ys.lo; y < ys.hi; ++y) mask.set_run(y, xs.lo, xs.hi);
  }
}

// Each grid cell's covered pixels take their own mean; cells are disjoint, so reading the picture
// cell by cell is the same as reading a snapshot taken before the cover.
void mosaic_brush(const Canvas& picture, const CoverMark& cover, Scratch& scratch) {
  const double side = std::max<std::uint32_t>(cover.amount, 1);
  const auto pad = static_cast<double>(side) + 1;
  double minx = cover.points[0].x, maxx = minx, miny = cover.points[0].y, maxy = miny;
  for (const auto& p : cover.points) {
    minx = std::min<double>(minx, p.x), maxx = std::max<double>(maxx, p.x);
    miny = std::min<double>(miny, p.y), maxy = std::max<double>(maxy, p.y);
  }
  const PixelBox box{clip_span(std::floor(minx - pad), std::ceil(maxx + pad), picture.width),
                     clip_span(std::floor(miny - pad), std::ceil(maxy + pad), picture.height)};
  if (box.empty()) return;
  CoverageMask mask(box, scratch.mask);
  const auto& p = cover.points;
  if (p.size() == 1) stamp_segment(picture, mask, p[0], p[0], side);
  for (std::size_t i = 0; i + 1 < p.size(); ++i) stamp_segment(picture, mask, p[i], p[i + 1], side);

  const i64 g = cover.grain < 3 ? 2 : cover.grain;
  // Cells of the frame's grid that meet the box.
  for (i64 cy = box.ys.lo / g; cy * g < box.ys.hi; ++cy) {
    const i64 y0 = std::max(cy * g, box.ys.lo), y1 = std::min(cy * g + g, box.ys.hi);
    for (i64 cx = box.xs.lo / g; cx * g < box.xs.hi; ++cx) {
      const i64 x0 = std::max(cx * g, box.xs.lo), x1 = std::min(cx * g + g, box.xs.hi);
      std::array<std::uint64_t, 4> sum{};
      std::uint64_t count = 0;
      for (i64 y = y0; y < y1; ++y)
        for (i64 x = x0; x < x1; ++x)
          if (mask.test(x, y)) {
            const std::uint8_t* px = picture.at(x, y);
            for (int k = 0; k < 4; ++k) sum[k] += px[k];
            ++count;
          }
      if (count == 0) continue;
      std::array<std::uint8_t, 4> mean;
      for (int k = 0; k < 4; ++k) mean[k] = static_cast<std::uint8_t>(sum[k] / count);
      for (i64 y = y0; y < y1; ++y)
        for (i64 x = x0; x < x1; ++x)
          if (mask.test(x, y)) std::copy(mean.begin(), mean.end(), picture.at(x, y));
    }
  }
}

}  // namespace

void box_blur_pass(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                   std::uint32_t width, std::uint32_t height, std::uint32_t radius, bool horizontal) {
  if (width == 0 || height == 0) return;
  const Strided from{const_cast<std::uint8_t*>(source.data()), std::size_t{width} * 4};
  const Strided to{destination.data(), std::size_t{width} * 4};
  if (horizontal)
    blur_rows(from, to, width, height, radius);
  else
    blur_columns(from, to, width, height, radius);
}

void draw_cover(const Canvas& picture, const CoverMark& cover, Scratch& scratch) {
  if (cover.brush) {
    if (!cover.points.empty()) mosaic_brush(picture, cover, scratch);
    return;
  }
  const PixelBox area = cover_area(picture, cover);
  if (area.empty()) return;
  switch (cover.mode) {
    case CoverMode::mosaic: return mosaic_rect(picture, area, cover.amount);
    case CoverMode::blur: return blur_rect(picture, area, cover.amount, scratch);
    case CoverMode::solid: return solid_rect(picture, area, cover.color);
  }
}

}  // namespace tovenix::marks
