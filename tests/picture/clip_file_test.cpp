/*
 * Tests how a picture becomes the bytes of a clip file, and how those bytes reach the private
 * clipboard folder. The encoding tests flatten or encode small pictures and decode the result with
 * libpng, libjpeg or libwebp, so the encoders are not judged by their own code. The folder tests
 * work in a temporary root behind fake folders: ensure_clip_folder gives the folder,
 * write_clip_file picks a free name in it, and save_clip_file does both with the current time.
 * Error texts are compared with their prefixes, since these tell which step failed.
 */
#include "picture/clip_file.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <webp/decode.h>

#include <cstdio>
#include <fstream>

#include "picture/flatten.h"
#include "picture/jpeg_encode.h"
#include "picture/webp_encode.h"
#include "picture/picture_test_support.h"
#include "platform/fake/fake_platform.h"

namespace tovenix::picture {
namespace {

namespace fs = std::filesystem;
using testing::decode_with_libpng;
using tovenix::testing::TempDir;

// The month, day, hour, minute and second become two digits each in file names, so this stamp
// gives "26-12-13 02-47-05".
constexpr LocalStamp kStamp{2026, 12, 13, 2, 47, 5};

// A file that cannot be opened gives an empty vector, so a missing file shows up as a failed
// comparison in the caller.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Decodes a JPEG to RGB with libjpeg, reporting whether its frame is baseline (SOF0).
struct DecodedJpeg {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};
// Takes well-formed JPEG bytes only: the standard libjpeg error handler ends the process on a
// fatal error instead of returning here.
DecodedJpeg decode_jpeg(const std::vector<std::uint8_t>& bytes) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), bytes.size());
  jpeg_read_header(&info, TRUE);
  // Must stand between reading the header, which sets the default output colour space, and
  // starting the decompression, which fixes it. The three bytes per pixel below depend on it.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  DecodedJpeg out{info.output_width, info.output_height, {}};
  out.rgb.resize(std::size_t{out.width} * out.height * 3);
  // jpeg_read_scanlines moves output_scanline on by the rows it delivers, so the loop needs no
  // counter of its own and the row pointer is worked out afresh each time.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgb.data() + std::size_t{info.output_scanline} * out.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

// Looks for the SOF0 marker bytes FF C0 without parsing segments. Compressed pixel data cannot
// imitate them, because there an FF byte is followed by 00 or a restart marker. Writing the bound
// as i + 1 keeps an empty vector from wrapping around.
bool is_baseline(const std::vector<std::uint8_t>& jpeg) {
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return true;
  }
  return false;
}

// Opaque red and blue halves over a transparent middle stripe.
RgbaImage half_transparent(std::uint32_t width, std::uint32_t height) {
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t{y} * width + x) * 4];
      // With a width of 90 the clear stripe covers columns 30 to 59.
      const bool clear = x >= width / 3 && x < 2 * width / 3;
      // Clear pixels still carry the colour 10, 20, 30 under alpha 0. A lossless encoder that
      // dropped hidden colour would therefore fail the exact comparisons.
      p[0] = x < width / 3 ? 200 : 10, p[1] = 20, p[2] = x >= 2 * width / 3 ? 220 : 30, p[3] = clear ? 0 : 255;
    }
  }
  return image;
}

// The expected value is (c * a + 255 * (255 - a)) / 255. For 100 at alpha 200 that is (20000 +
// 14025) / 255, about 133.4, so 133.
TEST(FlattenOntoWhite, BlendsEachChannelWithWhiteByAlpha) {
  struct Case {
    std::uint8_t c, a, out;
  } cases[] = {
      {0, 0, 255}, {123, 0, 255}, {0, 255, 0}, {77, 255, 77}, {0, 128, 127}, {255, 1, 255}, {100, 200, 133},
  };
  for (const Case& c : cases) {
    // All three colour channels get the same value, so one expected number serves for each of
    // them.
    const RgbaImage pixel{1, 1, {c.c, c.c, c.c, c.a}};
    const RgbImage flat = flatten_onto_white(pixel);
    ASSERT_EQ(flat.pixels.size(), 3u);
    EXPECT_EQ(flat.pixels[0], c.out) << int(c.c) << " at alpha " << int(c.a);
    EXPECT_EQ(flat.pixels[2], c.out);
  }
  // The way back from RGB only adds full alpha; the colours stay as they are.
  const RgbaImage opaque = opaque_rgba(RgbImage{1, 1, {1, 2, 3}});
  EXPECT_EQ(opaque.pixels, (std::vector<std::uint8_t>{1, 2, 3, 255}));
}

TEST(ClipFileContent, FollowsTheCopyAsSetting) {
  const RgbaImage image = half_transparent(90, 20);

  auto png = encode_clip_file(image, ClipFormat::Png);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->extension, "png");
  // Compares all four channels, so transparency and the colour beneath it must survive the PNG.
  EXPECT_TRUE(decode_with_libpng(png->bytes)->image == image);

  auto jpeg = encode_clip_file(image, ClipFormat::Jpeg);
  ASSERT_TRUE(jpeg) << jpeg.error();
  EXPECT_EQ(jpeg->extension, "jpg");
  EXPECT_TRUE(is_baseline(jpeg->bytes));
  const DecodedJpeg decoded = decode_jpeg(jpeg->bytes);
  ASSERT_EQ(decoded.width, 90u);
  ASSERT_EQ(decoded.height, 20u);
  // The transparent stripe comes out white (within JPEG's loss), the opaque parts keep their colour.
  const std::uint8_t* middle = &decoded.rgb[(10 * 90 + 45) * 3];
  EXPECT_GE(middle[0], 245);
  EXPECT_GE(middle[1], 245);
  EXPECT_GE(middle[2], 245);
  // Row 10, column 10 lies in the red stripe, whose red value is 200; the tolerance of 12 allows
  // for JPEG's loss.
  EXPECT_NEAR(decoded.rgb[(10 * 90 + 10) * 3], 200, 12);

  auto webp = encode_clip_file(image, ClipFormat::Webp);
  ASSERT_TRUE(webp) << webp.error();
  EXPECT_EQ(webp->extension, "webp");
  // The first twelve bytes of a WebP file are "RIFF", a size and "WEBP"; the name of the first
  // chunk follows.
  EXPECT_EQ(std::string(webp->bytes.begin() + 12, webp->bytes.begin() + 16), "VP8L");  // lossless
  int width = 0, height = 0;
  std::uint8_t* rgba = WebPDecodeRGBA(webp->bytes.data(), webp->bytes.size(), &width, &height);
  ASSERT_NE(rgba, nullptr);
  // Exact, the colour under transparent pixels included.
  EXPECT_EQ(std::vector<std::uint8_t>(rgba, rgba + image.pixels.size()), image.pixels);
  // The decoder allocated this buffer, so libwebp must free it, and only after the comparison
  // above has copied the pixels out.
  WebPFree(rgba);
}

// Each limit is tried from both sides: one pixel more is refused with the size in the message, and
// the limit itself still encodes. The pictures are one pixel thick, which keeps the buffers small.
TEST(ClipFileContent, CodecSizeLimitsAreCheckedWithTheirPrefixes) {
  auto wide_webp = encode_clip_file(
      RgbaImage{kWebpMaxSide + 1, 1, std::vector<std::uint8_t>((kWebpMaxSide + 1) * 4)}, ClipFormat::Webp);
  ASSERT_FALSE(wide_webp);
  EXPECT_EQ(wide_webp.error(), "WebP 编码失败：a side must be 1 to 16383 pixels, and this picture is 16384 x 1");
  EXPECT_TRUE(encode_webp_lossless(RgbaImage{kWebpMaxSide, 1, std::vector<std::uint8_t>(kWebpMaxSide * 4)}));

  auto tall_jpeg = encode_clip_file(
      RgbaImage{1, kJpegMaxSide + 1, std::vector<std::uint8_t>((kJpegMaxSide + 1) * 4)}, ClipFormat::Jpeg);
  ASSERT_FALSE(tall_jpeg);
  EXPECT_EQ(tall_jpeg.error(), "JPEG 编码失败：a side must be 1 to 65500 pixels, and this picture is 1 x 65501");
  EXPECT_TRUE(encode_jpeg(RgbImage{1, kJpegMaxSide, std::vector<std::uint8_t>(kJpegMaxSide * 3)}, 90));

  // A PNG failure is the encoder's text unchanged.
  auto empty = encode_clip_file(RgbaImage{}, ClipFormat::Png);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "PNG needs a picture of at least 1 x 1 pixels; this one is 0 x 0.");
}

// Gives each test its own temporary root and a fake desktop whose folders lie under it.
class ClipFileTest : public ::testing::Test {
 protected:
  ClipFileTest() : desktop_(root_.path()) {}
  // Dereferences the result of private_temp() unchecked, so call it only while no folder error is
  // set on the fake.
  fs::path clip_folder() const { return *desktop_.folders->private_temp() / "tovenix-clipboard"; }

  // Declared before desktop_, which is built from its path; the reverse order of destruction also
  // keeps the root until the desktop is gone.
  TempDir root_;
  platform::fake::FakeDesktop desktop_;
};

TEST_F(ClipFileTest, CopiesInOneSecondGetCountersInThePrivateFolder) {
  auto folder = ensure_clip_folder(*desktop_.folders);
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, clip_folder());
  const std::string bytes("\1\2\3");
  std::vector<std::string> names;
  // The same stamp three times stands for copies within one second. The first name has no counter,
  // and the next ones end in -002 and -003.
  for (int copy = 0; copy < 3; ++copy) {
    auto path = write_clip_file(*folder, kStamp, "png", bytes);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(read_bytes(*path), (std::vector<std::uint8_t>{1, 2, 3}));
    // Exactly mode 0600: the owner may read and write, and nobody else has access.
    EXPECT_EQ(fs::status(*path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    names.push_back(path->filename().string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"tovenix+26-12-13 02-47-05.png", "tovenix+26-12-13 02-47-05-002.png",
                                             "tovenix+26-12-13 02-47-05-003.png"}));
}

// The name comes from the current time here, so only its fixed start and its extension can be
// checked.
TEST_F(ClipFileTest, SaveMakesTheFolderAndNamesTheFileForNow) {
  auto saved = save_clip_file(*desktop_.folders, "jpg", "bytes");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(saved->parent_path(), clip_folder());
  EXPECT_TRUE(saved->filename().string().starts_with("tovenix+"));
  EXPECT_EQ(saved->extension(), ".jpg");
  EXPECT_EQ(read_bytes(*saved), (std::vector<std::uint8_t>{'b', 'y', 't', 'e', 's'}));
}

TEST_F(ClipFileTest, FolderProblemsCarryTheFolderPrefix) {
  desktop_.folders->paths.private_temp_error = "refusing the private folder: it belongs to another user";
  auto refused = save_clip_file(*desktop_.folders, "png", "bytes");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "建剪贴板目录失败：refusing the private folder: it belongs to another user");
  // Without this reset clip_folder() would have no path to give, and the cases below would meet
  // the injected error instead of their own.
  desktop_.folders->paths.private_temp_error.reset();

  // A link in the folder's place is never written through.
  const fs::path elsewhere = root_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, clip_folder());
  auto linked = ensure_clip_folder(*desktop_.folders);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error(), "建剪贴板目录失败：the folder is a symbolic link");
  // Removes the link itself, not the folder it points to, and frees the name for the next case.
  fs::remove(clip_folder());

  std::ofstream(clip_folder()) << "a file";
  auto file = ensure_clip_folder(*desktop_.folders);
  ASSERT_FALSE(file);
  // Only the prefix is fixed here; the reason after it is left open.
  EXPECT_TRUE(file.error().starts_with("建剪贴板目录失败：")) << file.error();
}

TEST_F(ClipFileTest, WriteProblemsAndEndlessClashesHaveTheirTexts) {
  auto missing = write_clip_file(root_.path() / "no-such-folder", kStamp, "png", "\1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "写剪贴板文件失败：No such file or directory (os error 2)");

  auto folder = ensure_clip_folder(*desktop_.folders);
  ASSERT_TRUE(folder);
  // Takes all the names the writer may try. Counter 1 stands for the name without a suffix, so the
  // loop starts there; leaving out one number would let the write succeed.
  for (std::uint32_t counter = 1; counter <= 1000; ++counter) {
    std::ofstream(*folder / make_capture_file_name(kStamp, "png", counter)) << "taken";
  }
  auto clash = write_clip_file(*folder, kStamp, "png", "\1");
  ASSERT_FALSE(clash);
  EXPECT_EQ(clash.error(), "剪贴板文件重名太多次，这一次没有写成。");
}

}  // namespace
}  // namespace tovenix::picture
