#pragma once
// The GIF's one palette for all frames, and a lookup table that maps any colour to its palette index
// in one step: 15-bit colours (5 bits a channel) index 32,768 precomputed entries, so mapping a frame
// costs a shift and a load per pixel instead of a palette search.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "record/gif/gif_frame_plan.h"

namespace tovenix::record {

struct GifColourTable {
  std::array<std::uint8_t, 256 * 3> palette{};  // R, G, B per entry
  std::vector<std::uint8_t> lookup;             // 32,768 palette indexes

  static std::size_t lookup_index(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (std::size_t{r} >> 3) * 1024 + (std::size_t{g} >> 3) * 32 + (std::size_t{b} >> 3);
  }
};

// Learns the palette from RGBA samples (NeuQuant, sampling factor 5) and fills the lookup table with
// the palette index nearest to the centre of each 15-bit cell, taken as opaque.
GifColourTable build_gif_colour_table(std::span<const std::uint8_t> rgba_samples);

// Maps a frame of `width` x `height` RGBA pixels to palette indexes at the GIF size, scaling by nearest
// neighbour when the sizes differ. Alpha is ignored and nothing is dithered: screen content has hard
// edges and flat areas, where dither noise would cost size and sharpness.
std::vector<std::uint8_t> map_frame_to_indices(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                               std::uint32_t height, GifSize size,
                                               const GifColourTable& table);

}  // namespace tovenix::record
