#include "record/gif/gif_colour_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>

#include "record/gif/neuquant.h"

namespace tovenix::record {
namespace {

std::vector<std::uint8_t> pixels_of(const std::vector<std::array<std::uint8_t, 3>>& colours, int repeats) {
  std::vector<std::uint8_t> rgba;
  for (int r = 0; r < repeats; ++r)
    for (auto c : colours) rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
  return rgba;
}

int distance(const std::uint8_t* palette_entry, std::array<std::uint8_t, 3> c) {
  return std::abs(palette_entry[0] - c[0]) + std::abs(palette_entry[1] - c[1]) + std::abs(palette_entry[2] - c[2]);
}

// A screen-like picture of a few flat colours: each must land on a palette entry within a step or two,
// and the lookup must send that colour there.
TEST(GifColourTable, FlatColoursAreLearnedAndLookedUp) {
  const std::vector<std::array<std::uint8_t, 3>> colours{
      {255, 255, 255}, {0, 0, 0}, {30, 120, 215}, {220, 40, 40}, {250, 200, 30}, {60, 180, 75}};
  auto rgba = pixels_of(colours, 5000);
  GifColourTable table = build_gif_colour_table(rgba);
  ASSERT_EQ(table.lookup.size(), 32768u);
  for (auto c : colours) {
    std::uint8_t index = table.lookup[GifColourTable::lookup_index(c[0], c[1], c[2])];
    EXPECT_LE(distance(&table.palette[index * 3], c), 12) << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
  }
}

// Every lookup entry is the palette's nearest colour to its cell centre: checked against a plain search.
TEST(GifColourTable, LookupHoldsNearestEntryForEachCell) {
  std::mt19937 random(3);
  std::vector<std::uint8_t> rgba(60000 * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = (i % 4 == 3) ? 255 : static_cast<std::uint8_t>(random());
  GifColourTable table = build_gif_colour_table(rgba);
  for (std::size_t cell = 0; cell < 32768; cell += 97) {
    std::array<std::uint8_t, 3> centre{static_cast<std::uint8_t>((cell >> 10) * 8 + 4),
                                       static_cast<std::uint8_t>(((cell >> 5) & 31) * 8 + 4),
                                       static_cast<std::uint8_t>((cell & 31) * 8 + 4)};
    int best = 1 << 30;
    for (int i = 0; i < 256; ++i) best = std::min(best, distance(&table.palette[i * 3], centre));
    // The lookup measures alpha too; trained on opaque samples every neuron ends near alpha 255, so in
    // RGB the chosen entry must still be the nearest.
    EXPECT_EQ(distance(&table.palette[table.lookup[cell] * 3], centre), best) << cell;
  }
  // Noise over the whole cube should spread the palette: many distinct entries, not a few.
  std::set<std::array<std::uint8_t, 3>> distinct;
  for (int i = 0; i < 256; ++i) distinct.insert({table.palette[i * 3], table.palette[i * 3 + 1], table.palette[i * 3 + 2]});
  EXPECT_GT(distinct.size(), 200u);
}

TEST(GifColourTable, MappingScalesByNearestNeighbourAndIgnoresAlpha) {
  GifColourTable table;
  table.lookup.resize(32768);
  // Identify each pixel by its red byte: the lookup sends red cell k to index k.
  for (std::size_t cell = 0; cell < 32768; ++cell) table.lookup[cell] = static_cast<std::uint8_t>(cell >> 10);
  // 4 x 2 source, red = 8 * (x + 4 * y), alpha varying.
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) rgba.insert(rgba.end(), {std::uint8_t(8 * (x + 4 * y)), 0, 0, std::uint8_t(x * 60)});
  EXPECT_EQ(map_frame_to_indices(rgba, 4, 2, {4, 2}, table), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  // Down to 2 x 1: (x, y) takes source (x * 4 / 2, y * 2 / 1).
  EXPECT_EQ(map_frame_to_indices(rgba, 4, 2, {2, 1}, table), (std::vector<std::uint8_t>{0, 2}));
  // Up to 3 x 3: source columns 0, 1, 2 and rows 0, 0, 1.
  EXPECT_EQ(map_frame_to_indices(rgba, 4, 2, {3, 3}, table),
            (std::vector<std::uint8_t>{0, 1, 2, 0, 1, 2, 4, 5, 6}));
}

TEST(NeuQuant, GreyRampKeepsItsOrderAndRange) {
  std::vector<std::uint8_t> rgba;
  for (int r = 0; r < 40; ++r)
    for (int v = 0; v < 256; ++v) rgba.insert(rgba.end(), {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255});
  NeuQuant quantiser(rgba, 5);
  // Each grey is represented within a few levels.
  for (int v = 0; v < 256; v += 5) {
    auto c = quantiser.palette()[quantiser.nearest({std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255})];
    EXPECT_LE(std::abs(c.r - v), 4) << v;
  }
}

TEST(NeuQuant, TinyAndEmptyInputsDoNotFail) {
  NeuQuant empty(std::span<const std::uint8_t>{}, 5);
  EXPECT_EQ(empty.palette().size(), 256u);
  std::vector<std::uint8_t> one{10, 20, 30, 255};
  NeuQuant single(one, 5);
  auto c = single.palette()[single.nearest({10, 20, 30, 255})];
  EXPECT_LE(std::abs(c.r - 10) + std::abs(c.g - 20) + std::abs(c.b - 30), 12);
}

}  // namespace
}  // namespace tovenix::record
