/*
 * Tests putting captures, files, text and colours on the clipboard, using a fake clipboard and a
 * temporary folder. A capture is encoded first, then saved as a clip file, then offered with
 * picture formats that are made when a program reads them; the tests follow that order through
 * success and through failure at each step. Small readers here decode the bitmap bytes
 * independently of the code that wrote them. A scripted front before the fake clipboard makes a
 * chosen number of writes fail, so the number of tries and the clean-up after giving up can be
 * counted.
 */
#include "picture/clipboard_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "picture/bmp_encode.h"
#include "picture/flatten.h"
#include "picture/picture_test_support.h"
#include "platform/fake/fake_platform.h"

namespace tovenix::picture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ClipboardContent;
using testing::decode_with_libpng;
using testing::noise_image;
using tovenix::testing::TempDir;

// Turns characters into unsigned bytes, so that a byte such as 0xFF compares as 255 even where
// char is signed.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Gives an empty vector when the file cannot be opened.
std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Reads a little-endian number from its highest byte down: 8E 00 00 00 gives 142. The four bytes
// from the given position must exist, as nothing checks the length.
std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  // The cast keeps a byte of 0x80 or more from being sign-extended, which would fill the higher
  // bits with ones.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// Reads a 32-bit bottom-up BGRA BMP file back into RGBA rows from the top, following the file's own
// offset and size fields.
RgbaImage decode_bmp(std::string_view file) {
  // Position 10 in the 14-byte file header says where the pixels start. Width and height follow at
  // 18 and 22, which are positions 4 and 8 of the info header.
  const std::uint32_t offset = u32_at(file, 10);
  RgbaImage image{u32_at(file, 18), u32_at(file, 22), {}};
  image.pixels.resize(std::size_t{image.width} * image.height * 4);
  for (std::uint32_t row = 0; row < image.height; ++row) {
    // The top row is stored last: with three rows, row 0 starts two row lengths after the offset.
    // Rows need no padding, since four bytes per pixel already end on a four-byte boundary.
    const std::size_t from = offset + std::size_t{image.height - 1 - row} * image.width * 4;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const char* p = file.data() + from + std::size_t{x} * 4;
      std::uint8_t* q = &image.pixels[(std::size_t{row} * image.width + x) * 4];
      // The file stores blue, green, red, alpha, so the first and third bytes change places.
      q[0] = static_cast<std::uint8_t>(p[2]), q[1] = static_cast<std::uint8_t>(p[1]);
      q[2] = static_cast<std::uint8_t>(p[0]), q[3] = static_cast<std::uint8_t>(p[3]);
    }
  }
  return image;
}

// Takes the picture by value and moves it into shared ownership, so a caller can pass a temporary
// or keep its own copy.
std::shared_ptr<const CopiedPicture> copied(RgbaImage image, ClipFormat copy_as) {
  return std::make_shared<const CopiedPicture>(std::make_shared<const RgbaImage>(std::move(image)), copy_as);
}
std::shared_ptr<const CopiedPicture> copied_png(RgbaImage image) { return copied(std::move(image), ClipFormat::Png); }

// A picture with a transparent column on the left and a half-transparent one in the middle.
RgbaImage with_transparency() {
  RgbaImage image = noise_image(6, 4, 9, true);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // Only alpha changes, so the noise colours stay beneath the transparent pixels and a lossless
    // format must bring them back.
    image.pixels[(y * 6 + 0) * 4 + 3] = 0;
    image.pixels[(y * 6 + 3) * 4 + 3] = 128;
  }
  return image;
}

// Spells out the whole header byte by byte. The parts add up as 24 + 16 + 20 + 48 + 4 + 12 = 124,
// so a field of the wrong width shifts everything after it and fails the comparison.
TEST(DibV5, HeaderAndPixelsOfOneOpaqueRedPixel) {
  const RgbaImage red{1, 1, {255, 0, 0, 255}};
  auto block = make_dib_v5(red);
  ASSERT_TRUE(block) << block.error();
  std::vector<std::uint8_t> expected = {
      0x7C, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,  // size 124, width 1, height 1 (bottom row first)
      1, 0, 32, 0, 3, 0, 0, 0, 4, 0, 0, 0,    // planes, bits, BI_BITFIELDS, image size
  };
  // Growing the vector fills the new bytes with zero, which is what these fields must hold.
  expected.resize(expected.size() + 16);  // resolution and colour counts
  // The masks are little-endian: 00 00 FF 00 is 0x00FF0000, which selects red, the third byte of a
  // stored pixel.
  for (std::uint8_t b : {0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0xFF, 0x42, 0x47, 0x52, 0x73}) {
    expected.push_back(b);  // red, green, blue and alpha masks, then LCS_sRGB
  }
  expected.resize(expected.size() + 36 + 12);  // end points, gammas
  for (std::uint8_t b : {4, 0, 0, 0}) expected.push_back(b);  // LCS_GM_IMAGES
  // The profile offset, the profile size and a reserved field, all zero.
  expected.resize(expected.size() + 12);
  ASSERT_EQ(expected.size(), 124u);
  for (std::uint8_t b : {0x00, 0x00, 0xFF, 0xFF}) expected.push_back(b);  // blue, green, red, alpha
  EXPECT_EQ(bytes_of(*block), expected);

  auto file = make_bmp_file(red);
  ASSERT_TRUE(file) << file.error();
  // 14 bytes of file header, 124 of info header and 4 for the one pixel.
  ASSERT_EQ(file->size(), 142u);
  EXPECT_EQ(file->substr(0, 2), "BM");
  EXPECT_EQ(u32_at(*file, 2), 142u);
  EXPECT_EQ(u32_at(*file, 6), 0u);
  // The pixels start right after both headers, at 14 + 124.
  EXPECT_EQ(u32_at(*file, 10), 138u);
  // After its file header the BMP file is the same block that make_dib_v5 gives, so the two cannot
  // drift apart.
  EXPECT_EQ(file->substr(14), *block);
}

// Uneven sides and noise make a swapped width and height, a wrong row order or a wrong channel
// order visible in the round trip.
TEST(DibV5, StoresRowsBottomFirstWithStraightAlpha) {
  const RgbaImage image = noise_image(5, 3, 1, false);
  auto file = make_bmp_file(image);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->size(), 138u + 5 * 3 * 4);
  // The image size field is at position 20 of the info header, after the 14-byte file header; here
  // it must be 60.
  EXPECT_EQ(u32_at(*file, 14 + 20), 5u * 3 * 4);
  EXPECT_EQ(decode_bmp(*file), image);
}

TEST(DibV5, RefusesABlockLargerThanItsSizeFields) {
  // The size check comes before any pixel is read, so an empty buffer is enough.
  const RgbaImage huge{40000, 40000, {}};
  auto file = make_bmp_file(huge);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "The clipboard memory could not be allocated: the picture is too large for a bitmap");
  // A copy tells the refusal before it offers a bitmap it would make only when a program reads it.
  auto told = check_bmp_file_size(huge);
  ASSERT_FALSE(told);
  EXPECT_EQ(told.error(), file.error());
  // 32000 x 32000 pixels take 4,096,000,000 bytes, which still fits in 32 bits; 40000 x 40000
  // would take 6,400,000,000.
  EXPECT_TRUE(check_bmp_file_size(RgbaImage{32000, 32000, {}}));
}

// The fake clipboard behind a front that fails writes as a stuck or busy clipboard would, and counts them.
class ScriptedClipboard final : public platform::Clipboard {
 public:
  // Keeps only a reference, so the inner clipboard must outlive this object.
  explicit ScriptedClipboard(platform::fake::FakeClipboard& inner) : inner_(inner) {}

  int failures = 0;  // writes still to fail; negative: every write fails
  // Slept through in each failing write, in the caller's thread, to imitate a request that waits
  // before it times out.
  std::chrono::milliseconds failure_delay{0};
  std::atomic<int> writes{0};

  // Reads go straight to the inner clipboard; only writes are scripted.
  Result<std::vector<std::string>> read_formats(Limit limit) override { return inner_.read_formats(limit); }
  Result<std::optional<std::string>> read_bytes(std::string_view format, Limit limit) override {
    return inner_.read_bytes(format, limit);
  }
  Result<std::optional<std::vector<fs::path>>> read_file_list(Limit limit) override {
    return inner_.read_file_list(limit);
  }
  Result<std::optional<std::string>> read_text(Limit limit) override { return inner_.read_text(limit); }
  Result<std::optional<std::string>> read_listed_file(const fs::path& path, std::size_t max_bytes) override {
    return inner_.read_listed_file(path, max_bytes);
  }
  Status write(ClipboardContent content) override {
    // Counted before the outcome is known, so the total covers failed and successful tries alike.
    ++writes;
    if (failures != 0) {
      // A positive count runs down to zero, after which writes get through. A negative one is left
      // alone and so does not run out.
      if (failures > 0) --failures;
      std::this_thread::sleep_for(failure_delay);
      // The content is dropped here without reaching the inner clipboard. Tests expect the writers
      // to replace this text with their own message.
      return fail("the main thread did not take up the clipboard request in time");
    }
    return inner_.write(std::move(content));
  }
  std::uint64_t sequence_number() const override { return inner_.sequence_number(); }

 private:
  platform::fake::FakeClipboard& inner_;
};

// Starts each test with "earlier" on the clipboard, so a failed copy can be told from one that
// emptied or replaced the content. Tests pass scripted_ to make writes fail, and the fake
// clipboard itself otherwise.
class ClipboardWriterTest : public ::testing::Test {
 protected:
  ClipboardWriterTest() : desktop_(root_.path()), scripted_(*desktop_.clipboard) {
    desktop_.clipboard->put_from_other_program({.text = "earlier"});
  }

  fs::path clip_folder() const { return *desktop_.folders->private_temp() / "tovenix-clipboard"; }
  // The error code overload makes a missing folder read as an empty list instead of throwing, so a
  // test may ask before any clip has been saved.
  std::vector<fs::path> clip_files() const {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(clip_folder(), error)) files.push_back(entry.path());
    return files;
  }
  // A format of the clipboard as a program reads it.
  std::optional<std::string> read_format(std::string_view format) const {
    auto read = desktop_.clipboard->read_bytes(format, 1s);
    // A failed read and a format that is not offered both come back as no value.
    return read ? *read : std::nullopt;
  }
  // Checks the sequence number as well as the content, which a comparison of the text alone would
  // not cover.
  void expect_clipboard_untouched(std::uint64_t sequence) const {
    EXPECT_EQ(desktop_.clipboard->content(), ClipboardContent{.text = "earlier"});
    EXPECT_EQ(desktop_.clipboard->sequence_number(), sequence);
  }

  // The order of these members matters: desktop_ is built from root_, and scripted_ refers to the
  // clipboard inside desktop_.
  TempDir root_;
  platform::fake::FakeDesktop desktop_;
  ScriptedClipboard scripted_;
};

TEST_F(ClipboardWriterTest, CaptureGoesOnAsPngBitmapAndClipFileByCopyAs) {
  const RgbaImage image = with_transparency();
  // JPEG has no alpha, so for that setting the PNG and the bitmap are expected to show the picture
  // flattened onto white as well. All formats of one copy then look alike.
  const RgbaImage flattened = opaque_rgba(flatten_onto_white(image));
  struct Case {
    ClipFormat copy_as;
    std::string extension;
    // Refers to one of the two pictures above, which live until the test ends.
    const RgbaImage& shown;  // what the PNG and the bitmap show
  } cases[] = {
      {ClipFormat::Png, ".png", image},
      {ClipFormat::Jpeg, ".jpg", flattened},
      {ClipFormat::Webp, ".webp", image},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    auto put = put_capture_on_clipboard(*desktop_.clipboard, *desktop_.folders, copied(image, c.copy_as));
    ASSERT_TRUE(put) << put.error();
    // The returned number is that of this very write, so a caller can later tell whether the
    // clipboard has changed since.
    EXPECT_EQ(put->sequence, desktop_.clipboard->sequence_number());

    const ClipboardContent content = desktop_.clipboard->content();
    EXPECT_FALSE(content.text);
    ASSERT_EQ(content.files, std::vector<fs::path>{put->clip_file});
    const fs::path clip = content.files.front();
    EXPECT_EQ(clip.parent_path(), clip_folder());
    EXPECT_EQ(clip.extension(), c.extension);
    EXPECT_TRUE(clip.filename().string().starts_with("tovenix+"));
    ASSERT_TRUE(fs::is_regular_file(clip));

    const std::optional<std::string> png = read_format(platform::kPngFormat);
    ASSERT_TRUE(png);
    auto decoded = decode_with_libpng(bytes_of(*png));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image, c.shown);
    // The clip file itself is the PNG only when copyAs asks for PNG; JPEG and WebP stay files.
    EXPECT_EQ(read_file(clip) == bytes_of(*png), c.copy_as == ClipFormat::Png);

    const std::optional<std::string> bmp = read_format(platform::kBmpFormat);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(decode_bmp(*bmp), c.shown);
  }
  // One file for each of the three settings: a later copy does not delete the clip files of
  // earlier ones.
  EXPECT_EQ(clip_files().size(), 3u);
}

// Counts encodings in two spans, first during the copy and then during the reads. A copy should
// encode just its clip file and leave the other formats until a program asks.
TEST_F(ClipboardWriterTest, ACopyEncodesOnceAndMakesThePictureFormatsOnlyWhenRead) {
  using testing::WorkSince;
  struct Case {
    ClipFormat copy_as;
    PictureWork clip_encoding;
    std::uint64_t pngs_when_read;  // made by the first read of the clipboard's PNG, none by the second
  } cases[] = {
      {ClipFormat::Png, PictureWork::Png, 0},
      {ClipFormat::Jpeg, PictureWork::Jpeg, 1},
      {ClipFormat::Webp, PictureWork::Webp, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.copy_as));
    // Counts from its construction on, so it must be made just before the copy; a second one below
    // leaves the copy's own work out.
    const WorkSince work;
    ASSERT_TRUE(put_capture_on_clipboard(*desktop_.clipboard, *desktop_.folders,
                                         copied(noise_image(40, 30, 5, false), c.copy_as)));
    EXPECT_EQ(work[c.clip_encoding], 1u);
    // With the PNG setting the clip file's encoding is the one PNG. The other settings make none
    // yet.
    EXPECT_EQ(work[PictureWork::Png], c.copy_as == ClipFormat::Png ? 1u : 0u);
    EXPECT_EQ(work[PictureWork::Bmp], 0u);

    const WorkSince reads;
    ASSERT_TRUE(read_format(platform::kPngFormat));
    ASSERT_TRUE(read_format(platform::kPngFormat));
    // With PNG both reads use the bytes already encoded for the clip file. With JPEG or WebP the
    // first read makes a PNG and the second reuses it.
    EXPECT_EQ(reads[PictureWork::Png], c.pngs_when_read);
    // The bitmap is as large as the picture: made for each read and not kept.
    ASSERT_TRUE(read_format(platform::kBmpFormat));
    ASSERT_TRUE(read_format(platform::kBmpFormat));
    EXPECT_EQ(reads[PictureWork::Bmp], 2u);
    // Reading the picture formats must not encode the JPEG or WebP clip file again.
    EXPECT_EQ(reads[c.clip_encoding], c.copy_as == ClipFormat::Png ? c.pngs_when_read : 0u);
  }
}

TEST_F(ClipboardWriterTest, FailedWriteRemovesTheClipFileAndKeepsTheClipboard) {
  const std::uint64_t before = desktop_.clipboard->sequence_number();
  // Every write fails, so the writer has to use up its tries.
  scripted_.failures = -1;
  auto put = put_capture_on_clipboard(scripted_, *desktop_.folders, copied_png(noise_image(4, 4, 2, true)));
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error(), "The clipboard is busy right now, try copying again.");
  EXPECT_EQ(scripted_.writes, 20);
  // Only the clip file is taken back; the folder stays for the next copy.
  EXPECT_TRUE(fs::is_directory(clip_folder()));
  EXPECT_TRUE(clip_files().empty());
  expect_clipboard_untouched(before);
}

TEST_F(ClipboardWriterTest, ShortBusySpellsAreRiddenOut) {
  // One failure fewer than the limit, so the twentieth and last try succeeds.
  scripted_.failures = 19;
  auto put = put_capture_on_clipboard(scripted_, *desktop_.folders, copied_png(noise_image(4, 4, 2, true)));
  ASSERT_TRUE(put) << put.error();
  EXPECT_EQ(scripted_.writes, 20);
  // The clipboard names the only file in the folder, so the retries did not save further clips.
  EXPECT_EQ(desktop_.clipboard->content().files, clip_files());
}

// The tries are bounded by time as well as by number: one write that is stuck for longer than the
// whole waiting time ends the copy, instead of being repeated twenty times.
TEST_F(ClipboardWriterTest, AStuckClipboardIsNotTriedAgain) {
  const std::uint64_t before = desktop_.clipboard->sequence_number();
  scripted_.failures = -1;
  scripted_.failure_delay = 250ms;  // longer than all twenty pauses together
  auto put = put_capture_on_clipboard(scripted_, *desktop_.folders, copied_png(noise_image(4, 4, 2, true)));
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error(), "The clipboard is busy right now, try copying again.");
  EXPECT_EQ(scripted_.writes, 1);
  EXPECT_TRUE(clip_files().empty());
  expect_clipboard_untouched(before);
}

// Goes through the steps that come before the clipboard write, each of which must stop the copy
// with its own message.
TEST_F(ClipboardWriterTest, EncodingAndFolderFailuresWriteNothing) {
  const std::uint64_t before = desktop_.clipboard->sequence_number();
  // 16384 is one more than the widest WebP, so the encoder refuses it.
  auto wide = put_capture_on_clipboard(*desktop_.clipboard, *desktop_.folders,
                                       copied(noise_image(16384, 1, 3, true), ClipFormat::Webp));
  ASSERT_FALSE(wide);
  EXPECT_TRUE(wide.error().starts_with("WebP 编码失败：")) << wide.error();
  // Encoding comes before the folder is made, so a picture that cannot be encoded leaves nothing
  // on disk.
  EXPECT_FALSE(fs::exists(clip_folder()));

  auto empty = put_capture_on_clipboard(*desktop_.clipboard, *desktop_.folders, copied_png(RgbaImage{}));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "PNG needs a picture of at least 1 x 1 pixels; this one is 0 x 0.");

  desktop_.folders->paths.private_temp_error = "refused";
  auto no_folder =
      put_capture_on_clipboard(*desktop_.clipboard, *desktop_.folders, copied_png(noise_image(2, 2, 3, true)));
  ASSERT_FALSE(no_folder);
  EXPECT_TRUE(no_folder.error().starts_with("建剪贴板目录失败：")) << no_folder.error();
  expect_clipboard_untouched(before);
}

// Programs reading a file list do not know this program's working folder, so empty and relative
// paths are refused before any write.
TEST_F(ClipboardWriterTest, FileListNamesOneAbsoluteFile) {
  const fs::path file = root_.path() / "recording.mp4";
  ASSERT_TRUE(put_file_on_clipboard(*desktop_.clipboard, file));
  EXPECT_EQ(desktop_.clipboard->content(), ClipboardContent{.files = {file}});

  for (const fs::path& unreadable : {fs::path(), fs::path("relative.mp4")}) {
    auto put = put_file_on_clipboard(*desktop_.clipboard, unreadable);
    ASSERT_FALSE(put);
    EXPECT_EQ(put.error(), "The clipboard file name is not readable.");
  }
  // The refused paths left the first file's entry in place.
  EXPECT_EQ(desktop_.clipboard->content(), ClipboardContent{.files = {file}});
}

TEST_F(ClipboardWriterTest, TextIsCopiedWholeUnlessBlank) {
  const std::uint64_t before = desktop_.clipboard->sequence_number();
  // The ideographic space U+3000 counts as blank too, as do tabs and line ends.
  for (std::string_view blank : {"", "  \n\t \r\n ", "\u3000"}) {
    auto put = put_text_on_clipboard(*desktop_.clipboard, blank);
    ASSERT_FALSE(put);
    EXPECT_EQ(put.error(), "Nothing to copy.");
  }
  expect_clipboard_untouched(before);

  // Blanks decide only whether there is something to copy; the text itself goes on untrimmed.
  ASSERT_TRUE(put_text_on_clipboard(*desktop_.clipboard, "  word  "));
  EXPECT_EQ(desktop_.clipboard->content(), ClipboardContent{.text = "  word  "});
}

TEST_F(ClipboardWriterTest, TextWriterGivesUpAfterSixTries) {
  scripted_.failures = -1;
  auto put = put_text_on_clipboard(scripted_, "text");
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error(), "The native clipboard is not accessible due to being held by another party.");
  EXPECT_EQ(scripted_.writes, 6);

  // The counter keeps adding up across calls, so it is set back before the second case. Five
  // failures leave the sixth and last try to succeed.
  scripted_.writes = 0;
  scripted_.failures = 5;
  EXPECT_TRUE(put_text_on_clipboard(scripted_, "text"));
  EXPECT_EQ(scripted_.writes, 6);
  EXPECT_EQ(desktop_.clipboard->content().text, "text");
}

// The text is trimmed before it is judged, so 32 characters with blanks around them pass while 33
// do not. Inside the text a tab, a bracket or the letter g is enough to refuse it.
TEST_F(ClipboardWriterTest, ColourTextRule) {
  const std::string allowed32(32, 'a');
  struct Case {
    std::string text;
    std::optional<std::string> copied;  // none: "Nothing to copy."
  } cases[] = {
      {"  #1a2B3c \n", "#1a2B3c"},
      {"12, 34, 56", "12, 34, 56"},
      {"0, 50%, 25%", "0, 50%, 25%"},
      {" " + allowed32 + " ", allowed32},
      {allowed32 + "b", std::nullopt},
      {"rgb(1, 2, 3)", std::nullopt},
      {"#12g456", std::nullopt},
      {"1\t2", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto copied = copy_colour_text(*desktop_.clipboard, c.text);
    if (c.copied) {
      ASSERT_TRUE(copied) << copied.error();
      EXPECT_EQ(desktop_.clipboard->content(), ClipboardContent{.text = *c.copied});
    } else {
      ASSERT_FALSE(copied);
      EXPECT_EQ(copied.error(), "Nothing to copy.");
    }
  }
}

TEST_F(ClipboardWriterTest, CopyColorTrimsAndTriesThreeTimes) {
  auto copied = copy_color(*desktop_.clipboard, "  #FFAA00  ");
  ASSERT_TRUE(copied) << copied.error();
  // The caller gets the trimmed text back, the same that went on the clipboard.
  EXPECT_EQ(*copied, "#FFAA00");
  EXPECT_EQ(desktop_.clipboard->content().text, "#FFAA00");

  auto blank = copy_color(*desktop_.clipboard, " \t ");
  ASSERT_FALSE(blank);
  // Blank input has its own message here, unlike copy_colour_text, which says "Nothing to copy."
  // for it.
  EXPECT_EQ(blank.error(), "No color to copy.");

  const auto started = std::chrono::steady_clock::now();
  auto refused = copy_color(*desktop_.clipboard, "rgb(1, 2, 3)");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Nothing to copy.");
  // Even a text that the colour rule refuses is tried again with pauses between, so the refusal
  // comes no sooner than 60 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 60ms);

  // Two failed tries of six writes each, then the third succeeds.
  scripted_.failures = 12;
  auto third = copy_color(scripted_, "#123");
  ASSERT_TRUE(third) << third.error();
  // Twelve failed writes and the one that succeeds. The copies above went to the fake clipboard
  // directly, so they are not in this count.
  EXPECT_EQ(scripted_.writes, 13);
}

}  // namespace
}  // namespace tovenix::picture
