#include "record/gif/lzw.h"

#include <gtest/gtest.h>

#include <random>

#include "record/gif/gif_decode.h"
#include "record/gif/gif_writer.h"

namespace tovenix::record {
namespace {

std::string bytes_of(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(LzwMinCodeSize, BitsOfLargestIndexAtLeastTwo) {
  struct Case {
    std::vector<std::uint8_t> indices;
    int bits;
  };
  for (const Case& c : std::vector<Case>{{{}, 2},
                                         {{0, 1}, 2},
                                         {{3}, 2},
                                         {{4}, 3},
                                         {{0, 9, 2}, 4},
                                         {{127}, 7},
                                         {{128, 3}, 8},
                                         {{255}, 8}}) {
    EXPECT_EQ(lzw_min_code_size(c.indices), c.bits) << int(c.indices.empty() ? -1 : c.indices[0]);
  }
}

// Worked by hand: clear 4 and end 5 in 3 bits; "0" is emitted, (0,0) becomes 6, then 6, then the last
// "0"; reading it the decoder counts slot 9 > 8, so the end code goes out in 4 bits. Codes 4,0,6,0 (3
// bits each) and 5 (4 bits), lowest bit first, give 0x84 0x51.
TEST(LzwEncode, HandCheckedCodeStreams) {
  std::vector<std::uint8_t> zeros{0, 0, 0, 0};
  EXPECT_EQ(lzw_encode(zeros, 2), bytes_of({0x84, 0x51}));
  // Empty frame data: clear then end, 3 bits each: 100 101 -> 0b101100 = 0x2C.
  EXPECT_EQ(lzw_encode(std::vector<std::uint8_t>{}, 2), bytes_of({0x2C}));
  // One pixel of index 1: codes 4, 1 (3 bits), and the end code 5 still in 3 bits (slot 7 <= 8):
  // 100 | 001 | 101 -> bits 0..8 = 0,0,1,1,0,0,1,0,1 -> 0x4C 0x01.
  EXPECT_EQ(lzw_encode(std::vector<std::uint8_t>{1}, 2), bytes_of({0x4C, 0x01}));
}

TEST(LzwSubBlocks, FullBlocksThenRemainderThenTerminator) {
  std::string out;
  append_sub_blocks(out, std::string(600, 'x'));
  ASSERT_EQ(out.size(), 600u + 4u);
  EXPECT_EQ(static_cast<unsigned char>(out[0]), 255);
  EXPECT_EQ(static_cast<unsigned char>(out[256]), 255);
  EXPECT_EQ(static_cast<unsigned char>(out[512]), 90);
  EXPECT_EQ(out.back(), '\0');
  std::string exact;
  append_sub_blocks(exact, std::string(255, 'x'));
  EXPECT_EQ(exact.size(), 257u);  // one full block, no empty block before the terminator
  std::string none;
  append_sub_blocks(none, "");
  EXPECT_EQ(none, std::string(1, '\0'));
}

// Code widths change at table sizes 2^n and the table clears at 4,096 codes; runs of repeats and noise
// of several palette sizes and lengths cross all of those, and giflib must get the indices back.
TEST(LzwEncode, IndependentDecoderRecoversIndices) {
  std::mt19937 random(7);
  for (int palette_bits : {1, 2, 3, 5, 8}) {
    for (std::size_t length : {1u, 2u, 3u, 7u, 64u, 1000u, 5000u, 70000u}) {
      std::vector<std::uint8_t> indices(length);
      std::uniform_int_distribution<int> pick(0, (1 << palette_bits) - 1);
      std::uniform_int_distribution<int> run(1, 12);
      for (std::size_t i = 0; i < length;) {
        std::uint8_t value = static_cast<std::uint8_t>(pick(random));
        for (int r = run(random); r > 0 && i < length; --r) indices[i++] = value;
      }
      GifSize size{static_cast<std::uint16_t>(length), 1};
      if (length == 70000u) size = {350, 200};
      std::array<std::uint8_t, 768> palette{};
      std::string file = gif_header_bytes(size, palette) + gif_frame_bytes(size, indices, 10) + kGifTrailer;
      auto decoded = test::decode_gif(file);
      ASSERT_TRUE(decoded.ok) << palette_bits << " bits, " << length << " pixels";
      ASSERT_EQ(decoded.frames.size(), 1u);
      EXPECT_EQ(decoded.frames[0], indices) << palette_bits << " bits, " << length << " pixels";
    }
  }
}

}  // namespace
}  // namespace tovenix::record
