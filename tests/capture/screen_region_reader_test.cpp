// Long capture's frames are read beneath the capture overlay: whatever the overlay's page still shows
// over the selection (the recognised text of a moment ago) never reaches the stitched picture.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "capture/capture_service.h"
#include "capture_fixture.h"

namespace tovenix::capture {
namespace {

// The fixture gives the fake screen stream one flat colour, so the pixels alone tell which path
// answered a read: filled() is the picture from the stream that leaves the overlay out,
// screen_region() the screen as it is. The tests then use the stream's counters to see whether a
// read opened a stream, took a new picture or reused the last one. A stream opened by the first
// read stays open over later reads until release().
class ScreenRegionReaderTest : public CaptureFixture {
 protected:
  static constexpr std::uint32_t kBeneath = 0x336699ff;

  ScreenRegionReaderTest() { streams().show_colour(kWidth, kHeight, kBeneath); }

  platform::fake::FakeScreenStreams::Screen& streams_screen() { return streams().screen(); }
  platform::fake::FakeScreenStreams& streams() { return *desktop_.screen_streams; }

  // Four bytes a pixel, highest byte first: 0x336699ff becomes 33 66 99 ff, the layout the
  // reader's pixels are compared in.
  static CapturedImage filled(std::uint32_t width, std::uint32_t height, std::uint32_t rgba) {
    CapturedImage image{width, height, {}};
    for (std::uint32_t i = 0; i < width * height; ++i) {
      for (int shift : {24, 16, 8, 0}) image.pixels.push_back(static_cast<std::uint8_t>(rgba >> shift));
    }
    return image;
  }

  // Made from the base fixture's app_, and as a member of the derived class destroyed before it.
  std::unique_ptr<ScreenRegionReader> reader_ = make_screen_region_reader(app_);
};

TEST_F(ScreenRegionReaderTest, FramesComeFromBeneathTheOverlayAndServeAgainUntilTheScreenChanges) {
  open_capture();
  auto first = reader_->read_region(10, 20, 50, 30);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, filled(50, 30, kBeneath));
  EXPECT_EQ(streams_screen().left_out, std::vector<std::uint64_t>{*desktop_.shell->native_handle("capture")});

  auto unchanged = reader_->read_region(10, 20, 50, 30);
  ASSERT_TRUE(unchanged) << unchanged.error();
  EXPECT_EQ(*unchanged, *first);
  EXPECT_EQ(streams_screen().pictures, 1u) << "a frame with nothing new is the last picture again";

  streams().show_colour(kWidth, kHeight, 0x112233ff);
  auto changed = reader_->read_region(10, 20, 50, 30);
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(*changed, filled(50, 30, 0x112233ff));
  // Another place and size, with no restart: the open stream serves any region.
  auto moved = reader_->read_region(0, 0, 20, 10);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, filled(20, 10, 0x112233ff));
  EXPECT_EQ(streams_screen().starts, 1u);
}

TEST_F(ScreenRegionReaderTest, TheScreenAsItIsIsReadWhenNoWindowCanBeLeftOut) {
  struct Case {
    const char* name;
    bool overlay_open;
    bool stream_starts;
    bool stream_reads;
  };
  // The cases share one desktop, so their order matters: "no overlay" must run before the first
  // open_capture(), and the overlay the second case opens is still there for the third.
  for (const Case& c : {Case{"no overlay", false, true, true}, Case{"the stream cannot start", true, false, true},
                        Case{"the stream fails", true, true, false}}) {
    SCOPED_TRACE(c.name);
    if (c.overlay_open && !has_session()) open_capture();
    if (!c.stream_starts) streams_screen().start_error = "no composite";
    if (!c.stream_reads) streams_screen().read_error = "The captured frame could not be read.";
    auto frame = reader_->read_region(10, 20, 50, 30);
    ASSERT_TRUE(frame) << frame.error();
    EXPECT_EQ(*frame, screen_region(10, 20, 50, 30));
    // A second read after the failure must fall back as well, not only the first.
    auto again = reader_->read_region(10, 20, 50, 30);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, screen_region(10, 20, 50, 30));
    streams_screen().start_error.reset();
    streams_screen().read_error.reset();
    // Closes whatever this case opened, so that the next one begins without a stream.
    reader_->release();
  }
}

TEST_F(ScreenRegionReaderTest, ReleasingClosesTheStreamUntilTheNextRead) {
  open_capture();
  ASSERT_TRUE(reader_->read_region(10, 20, 50, 30));
  EXPECT_EQ(streams_screen().open_streams, 1u);
  reader_->release();
  EXPECT_EQ(streams_screen().open_streams, 0u);
  auto after = reader_->read_region(10, 20, 50, 30);
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(*after, filled(50, 30, kBeneath));
  EXPECT_EQ(streams_screen().starts, 2u);
  EXPECT_EQ(streams_screen().open_streams, 1u);
}

}  // namespace
}  // namespace tovenix::capture
