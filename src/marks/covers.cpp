#include "marks/covers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "marks/coverage.h"

namespace tovenix::marks {
namespace {

using i64 = std::int64_t;

// The rectangle form's area inside the frame.
SpanBox cover_area(const Canvas& picture, const CoverMark& c) {
  const i64 right = std::min<i64>(std::min<i64>(i64{c.x} + c.width, std::numeric_limits<std::uint32_t>::max()),
                                  picture.width);
  const i64 bottom = std::min<i64>(std::min<i64>(i64{c.y} + c.height, std::numeric_limits<std::uint32_t>::max()),
                                   picture.height);
  return {{c.x, right}, {c.y, bottom}};
}

// floor(n / count) for a block's sums n, at most 255 * count. Up to 2^16 pixels a block divides by a
// multiplication: with m = ceil(2^40 / count) the error n * (m * count - 2^40) / count / 2^40 stays
// below 1 / count because n * count <= 255 * 2^32 < 2^40. Larger blocks are few and divide.
class CountDivider {
 public:
  explicit CountDivider(std::uint64_t count)
      : count_(count), multiplier_(count <= (1u << 16) ? ((std::uint64_t{1} << 40) + count - 1) / count : 0) {}
  std::uint64_t count() const { return count_; }
  std::uint8_t operator()(std::uint64_t n) const {
    return static_cast<std::uint8_t>(multiplier_ != 0 ? (n * multiplier_) >> 40 : n / count_);
  }

 private:
  std::uint64_t count_;
  std::uint64_t multiplier_;
};

// One band of blocks at a time: the band's rows are summed column by column (every byte of a row an
// independent lane), each block adds up its columns, and the band's one row of block means is
// copied over every row of the band. Blocks are disjoint, so the band is read whole before any of
// it is written: the same as averaging from a copy of the area. Total holds a whole block's sum:
// 32 bits are enough while blocks have at most 257 x 257 pixels.
template <class Sum, class Total>
void mosaic_bands(const Canvas& picture, const SpanBox& area, i64 block, std::vector<Sum>& sums,
                  std::vector<std::uint32_t>& line) {
  const i64 width = area.xs.hi - area.xs.lo;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  sums.resize(row);
  line.resize(static_cast<std::size_t>(width));
  for (i64 by = area.ys.lo; by < area.ys.hi; by += block) {
    const i64 ey = std::min(by + block, area.ys.hi);
    // Column by column in chunks of bytes whose sums stay in registers down the whole band.
    constexpr std::size_t kChunk = 64;
    std::size_t c0 = 0;
    for (; c0 + kChunk <= row; c0 += kChunk) {
      std::array<Sum, kChunk> chunk;
      const std::uint8_t* first = picture.at(area.xs.lo, by) + c0;
      for (std::size_t j = 0; j < kChunk; ++j) chunk[j] = first[j];
      for (i64 y = by + 1; y < ey; ++y) {
        const std::uint8_t* p = picture.at(area.xs.lo, y) + c0;
        for (std::size_t j = 0; j < kChunk; ++j) chunk[j] = static_cast<Sum>(chunk[j] + p[j]);
      }
      std::copy(chunk.begin(), chunk.end(), sums.begin() + static_cast<std::ptrdiff_t>(c0));
    }
    std::fill(sums.begin() + static_cast<std::ptrdiff_t>(c0), sums.end(), Sum{0});
    for (i64 y = by; y < ey; ++y) {
      const std::uint8_t* p = picture.at(area.xs.lo, y);
      for (std::size_t c = c0; c < row; ++c) sums[c] = static_cast<Sum>(sums[c] + p[c]);
    }
    CountDivider divide(static_cast<std::uint64_t>(std::min(block, width) * (ey - by)));
    for (i64 bx = 0; bx < width; bx += block) {
      const i64 ex = std::min(bx + block, width);
      const auto count = static_cast<std::uint64_t>((ex - bx) * (ey - by));
      if (count != divide.count()) divide = CountDivider(count);
      std::array<Total, 4> total{};
      for (i64 x = bx; x < ex; ++x)
        for (std::size_t c = 0; c < 4; ++c) total[c] += sums[static_cast<std::size_t>(x) * 4 + c];
      const std::uint8_t mean[4] = {divide(total[0]), divide(total[1]), divide(total[2]), divide(total[3])};
      std::uint32_t pixel;
      std::memcpy(&pixel, mean, 4);
      std::fill(line.begin() + bx, line.begin() + ex, pixel);
    }
    for (i64 y = by; y < ey; ++y) std::memcpy(picture.at(area.xs.lo, y), line.data(), row);
  }
}

void mosaic_rect(const Canvas& picture, const SpanBox& area, std::uint32_t amount, Scratch& scratch) {
  const i64 block = amount < 3 ? 2 : amount;
  // A band of up to 257 rows sums to at most 65535 in each column: 16-bit sums, twice the lanes.
  if (block <= 257)
    return mosaic_bands<std::uint16_t, std::uint32_t>(picture, area, block, scratch.column_sums, scratch.line);
  std::vector<std::uint64_t> sums;
  mosaic_bands<std::uint64_t, std::uint64_t>(picture, area, block, sums, scratch.line);
}

void blur_rect(const Canvas& picture, const SpanBox& area, std::uint32_t amount, Scratch& scratch) {
  const auto radius = std::min<std::uint32_t>(std::max<std::uint32_t>(amount, 1), 48);
  const auto w = static_cast<std::uint32_t>(area.xs.hi - area.xs.lo);
  const auto h = static_cast<std::uint32_t>(area.ys.hi - area.ys.lo);
  box_blur_block({picture.at(area.xs.lo, area.ys.lo), std::size_t{picture.width} * 4}, w, h, radius, scratch.blur);
}

void solid_rect(const Canvas& picture, const SpanBox& area, Rgba color) {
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
  const SpanBox box{clip_span(std::floor(minx - pad), std::ceil(maxx + pad), picture.width),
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

void draw_cover(const Canvas& picture, const CoverMark& cover, Scratch& scratch) {
  if (cover.brush) {
    if (!cover.points.empty()) mosaic_brush(picture, cover, scratch);
    return;
  }
  const SpanBox area = cover_area(picture, cover);
  if (area.empty()) return;
  switch (cover.mode) {
    case CoverMode::mosaic: return mosaic_rect(picture, area, cover.amount, scratch);
    case CoverMode::blur: return blur_rect(picture, area, cover.amount, scratch);
    case CoverMode::solid: return solid_rect(picture, area, cover.color);
  }
}

}  // namespace tovenix::marks
