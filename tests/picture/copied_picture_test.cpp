/*
 * Copies one partly transparent noise picture as PNG, JPEG and WebP, and checks that its PNG bytes
 * always decode to the original pixels while the clipboard's PNG is flattened onto white for JPEG
 * alone. Each case writes the clip file before asking for the PNG, so that the work count shows
 * whether that write's bytes were reused. The picture needs transparency, as an opaque one would
 * flatten to itself.
 */
#include "picture/copied_picture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "picture/flatten.h"
#include "picture/picture_test_support.h"
#include "platform/fake/fake_platform.h"

namespace tovenix::picture {
namespace {

namespace fs = std::filesystem;
using testing::decode_with_libpng;
using testing::noise_image;
using testing::WorkSince;

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CopiedPicture, KeepsThePictureAsItIsApartFromWhatTheClipboardShows) {
  tovenix::testing::TempDir root;
  platform::fake::FakeDesktop desktop(root.path());
  const RgbaImage image = noise_image(12, 7, 3, false);  // partly transparent
  const RgbaImage flattened = opaque_rgba(flatten_onto_white(image));
  struct Case {
    ClipFormat copy_as;
    const RgbaImage& on_clipboard;
    bool clip_file_is_the_png;
  } cases[] = {
      {ClipFormat::Png, image, true},
      {ClipFormat::Jpeg, flattened, false},
      {ClipFormat::Webp, image, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.copy_as));
    const CopiedPicture copied(std::make_shared<const RgbaImage>(image), c.copy_as);
    auto clip = copied.write_clip_file(*desktop.folders);
    ASSERT_TRUE(clip) << clip.error();

    // Counting starts after the clip file is written. For PNG that write already made the bytes,
    // so 0 encodings follow; JPEG and WebP need exactly 1, although png() is called twice.
    const WorkSince work;
    auto png = copied.png();
    ASSERT_TRUE(png) << png.error();
    EXPECT_EQ(decode_with_libpng(bytes_of(**png))->image, image);
    EXPECT_EQ(read_file(*clip) == **png, c.clip_file_is_the_png);
    // Kept: asking again gives the same bytes without encoding again.
    EXPECT_EQ(copied.png().value(), *png);
    EXPECT_EQ(work[PictureWork::Png], c.clip_file_is_the_png ? 0u : 1u);

    auto shown = copied.clipboard_png();
    ASSERT_TRUE(shown) << shown.error();
    EXPECT_EQ(decode_with_libpng(bytes_of(**shown))->image, c.on_clipboard);
    EXPECT_EQ(*shown == *png, c.copy_as != ClipFormat::Jpeg);
  }
}

}  // namespace
}  // namespace tovenix::picture
