/*
 * Checks the GIF file format at two levels. The layout tests compare the header and frame blocks
 * byte by byte, and the writer tests produce a real file and have two outside readers, giflib and
 * ImageMagick's identify, agree on its contents. The writer is driven in a fixed order: open,
 * write_header, write_frame for each picture, then finish.
 */
#include "record/gif/gif_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "record/gif/gif_decode.h"

namespace tovenix::record {
namespace {

std::string bytes_of(std::initializer_list<int> values) {
  std::string out;
  // Taking ints lets values above 127, such as 0xF7, be listed without a narrowing error where
  // char is signed.
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

std::array<std::uint8_t, 768> ramp_palette() {
  std::array<std::uint8_t, 768> palette{};
  // Entry k becomes the grey (k, k, k), since bytes 3k to 3k + 2 all divide down to k.
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i / 3);
  return palette;
}

TEST(GifLayout, HeaderBytes) {
  auto palette = ramp_palette();
  std::string header = gif_header_bytes({0x0102, 0x0304}, palette);
  ASSERT_EQ(header.size(), 13u + 768u + 19u);
  // Sizes are little-endian, so 0x0102 becomes 02 01. 0xF7 announces a global table of 256
  // colours, which the next 768 bytes must fill.
  EXPECT_EQ(header.substr(0, 13), bytes_of({'G', 'I', 'F', '8', '9', 'a', 0x02, 0x01, 0x04, 0x03, 0xF7, 0, 0}));
  EXPECT_EQ(header.substr(13, 768), std::string(palette.begin(), palette.end()));
  // 781 is 13 + 768, just past the palette. The loop count of 0 in this block means repeat
  // forever.
  EXPECT_EQ(header.substr(781), bytes_of({0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.',
                                          '0', 0x03, 0x01, 0x00, 0x00, 0x00}));
}

TEST(GifLayout, FrameBytes) {
  // A 2 x 2 frame of index 0 with a 20 cs delay; the LZW data is worked out in the LZW tests.
  std::string frame = gif_frame_bytes({2, 2}, std::vector<std::uint8_t>{0, 0, 0, 0}, 20);
  EXPECT_EQ(frame, bytes_of({0x21, 0xF9, 0x04, 0x00, 20, 0x00, 0x00, 0x00,               // control
                             0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0x00,                         // descriptor
                             0x02, 0x02, 0x84, 0x51, 0x00}));                            // data
  // An index of 128 or more gives minimum code size 8; a large delay keeps both bytes.
  std::string wide = gif_frame_bytes({1, 1}, std::vector<std::uint8_t>{200}, 0x1234);
  EXPECT_EQ(wide.substr(4, 2), bytes_of({0x34, 0x12}));
  // Offset 18 follows the 8-byte control block and the 10-byte descriptor, so it is the first byte
  // of the image data.
  EXPECT_EQ(static_cast<unsigned char>(wide[18]), 8);
}

TEST(GifFileWriter, WritesAFileIdentifyAndGiflibRead) {
  auto path = std::filesystem::temp_directory_path() /
              ("gif-writer-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".gif");
  GifFileWriter writer;
  ASSERT_TRUE(writer.open(path));
  ASSERT_TRUE(writer.write_header({300, 40}, ramp_palette()));
  // Enough frames that the output passes the 8 KiB buffer several times.
  std::vector<std::vector<std::uint8_t>> frames;
  for (int f = 0; f < 6; ++f) {
    std::vector<std::uint8_t> indices(300 * 40);
    // The frame number shifts the pattern, so swapped or repeated frames would fail the
    // comparison. Values reach 250, which needs the full 8-bit code size.
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>((i * 7 + f * 31) % 251);
    ASSERT_TRUE(writer.write_frame(indices, 10));
    frames.push_back(std::move(indices));
  }
  // The writer is still in scope when the file is read back, so finish itself must have put out
  // the buffered bytes.
  ASSERT_TRUE(writer.finish());

  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  auto decoded = test::decode_gif(content.str());
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.width, 300);
  EXPECT_EQ(decoded.height, 40);
  EXPECT_EQ(decoded.frames, frames);
  EXPECT_EQ(decoded.delays_cs, std::vector<int>(6, 10));

  // identify prints one line per frame, with %T as the delay in hundredths of a second. Error
  // output is merged in so that it appears in the failure message.
  std::string command = "identify -format '%w %h %T\\n' '" + path.string() + "' 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    EXPECT_EQ(pclose(pipe), 0) << out;
  }
  std::string expected;
  for (int f = 0; f < 6; ++f) expected += "300 40 10\n";
  EXPECT_EQ(out, expected);
  std::filesystem::remove(path);
}

TEST(GifFileWriter, CreationErrorCarriesTheSystemText) {
  GifFileWriter writer;
  auto opened = writer.open("/nonexistent-folder/x.gif");
  ASSERT_FALSE(opened);
  // The error is the bare system text, without the path.
  EXPECT_EQ(opened.error(), "No such file or directory");
}

}  // namespace
}  // namespace tovenix::record
