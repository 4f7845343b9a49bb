/*
 * Learns one palette from sample pixels, then asks the quantiser once for each 15-bit colour which
 * entry is nearest. Frames are afterwards mapped through that finished table alone, which is only
 * read, so the quantiser is gone by then.
 */
#include "record/gif/gif_colour_table.h"

#include <algorithm>

#include "record/gif/neuquant.h"

namespace tovenix::record {

namespace {
constexpr int kSamplingFactor = 5;
constexpr std::size_t kLookupSize = 32768;
}  // namespace

GifColourTable build_gif_colour_table(std::span<const std::uint8_t> rgba_samples) {
  NeuQuant quantiser(rgba_samples, kSamplingFactor);
  GifColourTable table;
  for (int i = 0; i < NeuQuant::kNetSize; ++i) {
    const NeuQuantColour& c = quantiser.palette()[i];
    table.palette[i * 3] = c.r;
    table.palette[i * 3 + 1] = c.g;
    table.palette[i * 3 + 2] = c.b;
  }
  table.lookup.resize(kLookupSize);
  for (std::size_t cell = 0; cell < kLookupSize; ++cell) {
    // Five bits widen to the middle of their eight-value cell: 0 becomes 4 and 31 becomes 252, so
    // no channel is off by more than 4.
    auto centre = [](std::size_t five_bits) { return static_cast<std::uint8_t>(five_bits * 8 + 4); };
    // The bits must come apart as lookup_index packs them, red highest, or mapped frames would
    // swap channels.
    NeuQuantColour colour{centre(cell >> 10), centre((cell >> 5) & 31), centre(cell & 31), 255};
    table.lookup[cell] = quantiser.nearest(colour);
  }
  return table;
}

std::vector<std::uint8_t> map_frame_to_indices(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                               std::uint32_t height, GifSize size,
                                               const GifColourTable& table) {
  const std::uint32_t out_w = size.width, out_h = size.height;
  std::vector<std::uint8_t> indices(std::size_t{out_w} * out_h);
  const bool same_size = out_w == width && out_h == height;
  for (std::uint32_t y = 0; y < out_h; ++y) {
    // Output row y reads source row y * height / out_h, rounded down: from 1440 rows to 720, row
    // 719 reads 1438.
    std::uint64_t sy = same_size ? y : std::min<std::uint64_t>(std::uint64_t{y} * height / out_h, height - 1);
    const std::uint8_t* row = rgba.data() + sy * width * 4;
    std::uint8_t* out = indices.data() + std::size_t{y} * out_w;
    for (std::uint32_t x = 0; x < out_w; ++x) {
      std::uint64_t sx = same_size ? x : std::min<std::uint64_t>(std::uint64_t{x} * width / out_w, width - 1);
      const std::uint8_t* p = row + sx * 4;
      out[x] = table.lookup[GifColourTable::lookup_index(p[0], p[1], p[2])];
    }
  }
  return indices;
}

}  // namespace tovenix::record
