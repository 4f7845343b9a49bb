#include "capture/screen_grabber.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "capture/grab_geometry.h"
#include "capture_test_support.h"
#include "platform/fake/fake_display.h"

namespace tovenix::capture {
namespace {

using namespace std::chrono_literals;
using platform::SourceKind;
using platform::StepFailure;
using platform::fake::FakeDisplay;

// A clock that moves only when the code under test sleeps, or when the test says so.
struct ManualClock {
  GrabTiming::Clock::time_point now{std::chrono::hours(1)};
  std::chrono::milliseconds slept{0};
  GrabTiming timing() {
    return GrabTiming{[this] { return now; },
                      [this](std::chrono::milliseconds d) {
                        slept += d;
                        now += d;
                      }};
  }
};

StepFailure unsupported_step(const char* step) {
  StepFailure failure;
  failure.where = "Screen capture";
  failure.step = step;
  failure.unsupported = true;
  return failure;
}

StepFailure final_step(const char* step, std::uint32_t code) {
  StepFailure failure;
  failure.where = "Screen capture";
  failure.step = step;
  failure.code = code;
  return failure;
}

CapturedImage whole(const FakeDisplay& display, const MonitorRecord& m) {
  return CapturedImage{std::uint32_t(m.width), std::uint32_t(m.height), display.pixels(m.handle)};
}

class ScreenGrabberTest : public ::testing::Test {
 protected:
  ScreenGrabberTest() : grabber_(display_, clock_.timing()) {
    display_.add_monitor(left_, {}, true);
    display_.add_monitor(right_);
    display_.set_pointer(platform::ScreenPoint{2000, 100});
  }

  // Left: 1920 x 1080 at 96 DPI. Right: 2560 x 1440 at 144 DPI, whose logical rectangle starts at 1280.
  const MonitorRecord left_{1, 0, 0, 1920, 1080, 96};
  const MonitorRecord right_{2, 1920, 0, 2560, 1440, 144};
  testing::LogCapture log_;
  FakeDisplay display_;
  ManualClock clock_;
  ScreenGrabber grabber_;
};

TEST_F(ScreenGrabberTest, GrabsTheMonitorUnderThePointerWithItsScale) {
  auto grab = grabber_.grab_screen(OverlayTarget{1280, 0, 1706.7, 960, 1.5}, [] {
    return std::vector<WindowCandidate>{{2070, 30, 2370, 330, 7, 70}, {1921, 1, 1930, 10, 8, 80}};
  });
  ASSERT_TRUE(grab);
  EXPECT_TRUE(*grab->image == whole(display_, right_));
  EXPECT_DOUBLE_EQ(grab->scale, 1.5);
  EXPECT_DOUBLE_EQ(grab->origin_x, 1280);
  EXPECT_DOUBLE_EQ(grab->origin_y, 0);
  EXPECT_NEAR(grab->width, 1706.6666666, 1e-6);
  EXPECT_DOUBLE_EQ(grab->height, 960);
  ASSERT_EQ(grab->targets.size(), 1u);
  EXPECT_EQ(grab->targets[0], (WindowTarget{100, 20, 200, 200, 7, 70}));
  EXPECT_EQ(grabber_.last_capture_monitor(), right_);
  // The source stays open for the next capture; no fallback was needed.
  EXPECT_EQ(display_.opened(SourceKind::Primary), 1u);
  EXPECT_EQ(display_.open_now(), 1u);
  EXPECT_EQ(display_.grab_once_calls(), 0u);

  const auto lines = log_.lines_with("\"event\":\"capture\"");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(R"("windowX":1280.0,"windowY":0.0,"windowWidth":1706.7,"windowHeight":960.0,)"
                          R"("originX":1280.0,"originY":0.0,"pointWidth":1706.7,"pointHeight":960.0,)"
                          R"("pixelWidth":2560,"pixelHeight":1440,"scale":1.50,"evenOdd":)"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find(R"(,"windows":1,"verdict":")"), std::string::npos) << lines[0];
}

TEST_F(ScreenGrabberTest, LaterCapturesReadTheKeptSourceAndSeeWhatChanged) {
  display_.set_pointer(platform::ScreenPoint{10, 10});
  ASSERT_TRUE(grabber_.grab_screen(std::nullopt, {}));
  auto unchanged = grabber_.grab_screen(std::nullopt, {});
  ASSERT_TRUE(unchanged);
  const CapturedImage first = whole(display_, left_);
  EXPECT_TRUE(*unchanged->image == first);  // nothing new: the kept frame is the screen
  display_.set_pixels(left_.handle, FakeDisplay::pattern_pixels(1920, 1080, 99));
  auto changed = grabber_.grab_screen(std::nullopt, {});
  ASSERT_TRUE(changed);
  EXPECT_TRUE(*changed->image == whole(display_, left_));
  EXPECT_TRUE(*unchanged->image == first) << "a picture a capture still holds stays as it was read";
  EXPECT_EQ(display_.opened(SourceKind::Primary), 1u);

  // Once no capture holds the frame any more, the next picture is read into the same memory.
  unchanged->image.reset();
  const std::uint8_t* memory = changed->image->pixels.data();
  changed->image.reset();
  display_.set_pixels(left_.handle, FakeDisplay::pattern_pixels(1920, 1080, 5));
  auto refilled = grabber_.grab_screen(std::nullopt, {});
  ASSERT_TRUE(refilled);
  EXPECT_TRUE(*refilled->image == whole(display_, left_));
  EXPECT_EQ(refilled->image->pixels.data(), memory);

  // A source that fails is dropped and a new one opened at the next capture.
  display_.fail_reads("gone");
  EXPECT_FALSE(grabber_.grab_screen(std::nullopt, {}));
  display_.fail_reads(std::nullopt);
  ASSERT_TRUE(grabber_.grab_screen(std::nullopt, {}));
  EXPECT_EQ(display_.opened(SourceKind::Primary), 3u);
}

TEST_F(ScreenGrabberTest, TheCaptureLineShowsZerosWithoutAnOverlayTarget) {
  display_.set_pointer(platform::ScreenPoint{5, 5});
  ASSERT_TRUE(grabber_.grab_screen(std::nullopt, {}));
  const auto lines = log_.lines_with("\"event\":\"capture\"");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(R"("windowX":0.0,"windowY":0.0,"windowWidth":0.0,"windowHeight":0.0,)"), std::string::npos);
  EXPECT_NE(lines[0].find(R"("scale":1.00)"), std::string::npos);
}

TEST_F(ScreenGrabberTest, ASecureDesktopOrNoMonitorStopsBeforeAnySource) {
  display_.set_secure_desktop(true);
  auto secure = grabber_.grab_screen(std::nullopt, {});
  ASSERT_FALSE(secure);
  EXPECT_EQ(std::get<SecureFailure>(secure.error()).text, "The screen is locked and cannot be read.");
  EXPECT_FALSE(grabber_.grab_region(0, 0, 100, 100));
  display_.set_secure_desktop(false);

  display_.set_pointer(std::nullopt);
  auto nowhere = grabber_.grab_screen(std::nullopt, {});
  ASSERT_FALSE(nowhere);
  const auto& reason = std::get<ReasonFailure>(nowhere.error());
  EXPECT_EQ(reason.reason, FailureReason::NoDisplay);
  EXPECT_EQ(reason.detail, "No display is available.");
  EXPECT_EQ(display_.opened(SourceKind::Primary), 0u);
  EXPECT_FALSE(grabber_.last_capture_monitor());
}

TEST_F(ScreenGrabberTest, AMissingPrimaryWayFallsBackToTheLastResortGrab) {
  display_.fail_open(SourceKind::Primary, unsupported_step("xshm-query-extension"));
  auto grab = grabber_.grab_screen(std::nullopt, {});
  ASSERT_TRUE(grab);
  EXPECT_EQ(display_.grab_once_calls(), 1u);
  EXPECT_EQ(grab->image->width, 2560u);
  // The log's sanitiser shows every "path" field as a path kind, so the lines tell the step and the
  // outcome.
  const std::string text = log_.text();
  EXPECT_NE(
      text.find(R"("event":"capture-step","kind":"Screen capture","step":"xshm-query-extension","code":"0x00000000")"),
      std::string::npos)
      << text;
  EXPECT_NE(
      text.find(
          R"("event":"capture-fallback","path":"user-file","step":"xshm-query-extension","reason":"compatibility")"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("event":"capture-fallback","path":"user-file","ok":true)"), std::string::npos) << text;
}

TEST_F(ScreenGrabberTest, FallbackFailuresAndFinalFailuresKeepThePrimaryText) {
  display_.fail_open(SourceKind::Primary, unsupported_step("xshm-attach"));
  display_.fail_grab_once("XGetImage could not copy the screen.");
  auto both = grabber_.grab_screen(std::nullopt, {});
  ASSERT_FALSE(both);
  EXPECT_EQ(std::get<ErrorFailure>(both.error()).text,
            "Screen capture is not available. Step: xshm-attach (0x00000000). FakeGetImage fallback also failed: "
            "XGetImage could not copy the screen.");
  EXPECT_NE(log_.text().find(R"("path":"user-file","ok":false)"), std::string::npos);

  // A failure that does not mean "missing here" is final: no last-resort grab.
  display_.fail_open(SourceKind::Primary, final_step("xshm-get-image", 8));
  auto final_failure = grabber_.grab_screen(std::nullopt, {});
  ASSERT_FALSE(final_failure);
  EXPECT_EQ(std::get<ErrorFailure>(final_failure.error()).text,
            "Screen capture is not available. Step: xshm-get-image (0x00000008).");
  EXPECT_EQ(display_.grab_once_calls(), 1u);
  EXPECT_NE(log_.text().find(R"("path":"user-file","step":"xshm-get-image","reason":"not-compatible")"),
            std::string::npos);
  // The monitor was found before the grab failed, so it is remembered.
  EXPECT_EQ(grabber_.last_capture_monitor(), right_);
}

TEST_F(ScreenGrabberTest, ASourceWithoutFramesGivesUpAfterOneAndAHalfSeconds) {
  display_.withhold_frames(true);
  auto grab = grabber_.grab_screen(std::nullopt, {});
  ASSERT_FALSE(grab);
  EXPECT_EQ(std::get<ErrorFailure>(grab.error()).text, "No frame arrived from the screen.");
  EXPECT_EQ(clock_.slept, 1504ms);  // 8 ms polls until the limit has passed
  EXPECT_EQ(display_.open_now(), 0u);

  display_.withhold_frames(false);
  display_.fail_reads("The captured frame could not be read: BadMatch (0x00000008)");
  auto unreadable = grabber_.grab_screen(std::nullopt, {});
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(std::get<ErrorFailure>(unreadable.error()).text,
            "The captured frame could not be read: BadMatch (0x00000008)");
  EXPECT_EQ(display_.open_now(), 0u);
}

TEST_F(ScreenGrabberTest, ContinuousSourcesFallBackAndReadCutRectangles) {
  display_.fail_open(SourceKind::Primary, unsupported_step("xshm-create-segment"));
  auto source = start_capture_source(display_, left_);
  ASSERT_TRUE(source) << source.error();
  EXPECT_EQ(display_.opened(SourceKind::LastResort), 1u);

  const CapturedImage full = whole(display_, left_);
  CapturedImage frame;
  auto read = read_source_frame(*source, 1900, 1070, 100, 100, frame);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, SourceFrame::Picture);
  EXPECT_TRUE(frame == crop_image(full, FrameRect{1900, 1070, 20, 10}));
  // Nothing changed: no new frame, and the last picture stays as it was.
  EXPECT_EQ(*read_source_frame(*source, 1900, 1070, 100, 100, frame), SourceFrame::NoNewFrame);
  EXPECT_EQ(frame.width, 20u);
  auto outside = read_source_frame(*source, 1920, 0, 10, 10, frame);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), "The selection is outside the screen.");
  close_capture_source(std::move(*source));

  display_.fail_open(SourceKind::LastResort, final_step("x11-open-display", 0));
  auto neither = start_capture_source(display_, left_);
  ASSERT_FALSE(neither);
  EXPECT_EQ(neither.error(),
            "Screen capture is not available. Step: xshm-create-segment (0x00000000). FakeGetImage reading is not "
            "available either. Step: x11-open-display (Screen capture is not available. Step: x11-open-display "
            "(0x00000000).).");

  display_.fail_open(SourceKind::Primary, final_step("xshm-attach", 10));
  auto refused = start_capture_source(display_, left_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Screen capture is not available. Step: xshm-attach (0x0000000A).");
}

TEST_F(ScreenGrabberTest, RegionsAreCheckedBeforeAnythingIsRead) {
  struct Case {
    double x, y, width, height;
    FailureReason reason;
    const char* text;
  } cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), 0, 100, 100, FailureReason::OutOfBounds,
       "The selection is outside the screen."},
      {0, 0, 100, std::numeric_limits<double>::infinity(), FailureReason::OutOfBounds,
       "The selection is outside the screen."},
      {0, 0, 1.5, 100, FailureReason::AreaTooSmall, "Drag a larger area."},
      {0, 0, 100, 1.99, FailureReason::AreaTooSmall, "Drag a larger area."},
  };
  // Even with a secure desktop shown, a coordinate that is not a number is answered first.
  display_.set_secure_desktop(true);
  for (const Case& c : cases) {
    auto grab = grabber_.grab_region(c.x, c.y, c.width, c.height);
    ASSERT_FALSE(grab);
    const auto& failure = std::get<ReasonFailure>(grab.error());
    EXPECT_EQ(failure.reason, c.reason);
    EXPECT_EQ(failure.detail, c.text);
  }
  EXPECT_EQ(display_.opened(SourceKind::Primary), 0u);
  display_.set_secure_desktop(false);

  display_.remove_monitors();
  auto nowhere = grabber_.grab_region(0, 0, 100, 100);
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(std::get<ReasonFailure>(nowhere.error()).reason, FailureReason::NoDisplay);
}

TEST_F(ScreenGrabberTest, RegionsCropTheMonitorAtItsScale) {
  const CapturedImage right = whole(display_, right_);
  // The two monitors' logical rectangles overlap; after a grab of the right one, its area wins.
  ASSERT_TRUE(grabber_.grab_screen(std::nullopt, {}));
  // Logical (1300, 10) on the right monitor is physical (30, 15) from its corner at 1.5.
  auto grab = grabber_.grab_region(1300, 10, 20, 10);
  ASSERT_TRUE(grab);
  EXPECT_TRUE(*grab == crop_image(right, FrameRect{30, 15, 30, 15}));
  // An area that overhangs the monitor is cut to it; one that lies beyond it finds nothing there.
  auto overhang = grabber_.grab_region(2900, 900, 200, 200);
  ASSERT_TRUE(overhang);
  EXPECT_EQ(overhang->width, 2560u - 2430u);
  EXPECT_EQ(overhang->height, 1440u - 1350u);
}

TEST_F(ScreenGrabberTest, TheRegionSourceIsKeptForTwoSecondsOfDisuse) {
  ASSERT_TRUE(grabber_.grab_region(10, 10, 50, 50));
  EXPECT_EQ(display_.opened(SourceKind::Primary), 1u);
  EXPECT_EQ(display_.open_now(), 1u);

  // Within two seconds the cached source serves; with no new frame its last frame is used.
  clock_.now += 1900ms;
  ASSERT_TRUE(grabber_.grab_region(10, 10, 50, 50));
  clock_.now += 1900ms;
  auto again = grabber_.grab_region(20, 20, 50, 50);
  ASSERT_TRUE(again);
  EXPECT_EQ(display_.opened(SourceKind::Primary), 1u);

  // A changed screen is read through the same source.
  std::vector<std::uint8_t> white(std::size_t(1920) * 1080 * 4, 255);
  display_.set_pixels(1, white);
  auto changed = grabber_.grab_region(20, 20, 50, 50);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->pixels, std::vector<std::uint8_t>(50 * 50 * 4, 255));
  EXPECT_EQ(display_.opened(SourceKind::Primary), 1u);

  // Two seconds unused: a new source replaces the old one.
  clock_.now += 2000ms;
  ASSERT_TRUE(grabber_.grab_region(20, 20, 50, 50));
  EXPECT_EQ(display_.opened(SourceKind::Primary), 2u);
  EXPECT_EQ(display_.open_now(), 1u);

  // Another monitor: another source.
  ASSERT_TRUE(grabber_.grab_region(2200, 10, 20, 10));
  EXPECT_EQ(display_.opened(SourceKind::Primary), 3u);
  EXPECT_EQ(display_.open_now(), 1u);

  grabber_.clear_region_cache();
  EXPECT_EQ(display_.open_now(), 0u);
}

TEST_F(ScreenGrabberTest, AReadErrorEmptiesTheCacheAndStartsAFreshSource) {
  ASSERT_TRUE(grabber_.grab_region(10, 10, 50, 50));
  display_.fail_reads("The captured frame could not be read.");
  auto failed = grabber_.grab_region(10, 10, 50, 50);
  ASSERT_FALSE(failed);
  EXPECT_EQ(std::get<ErrorFailure>(failed.error()).text, "The captured frame could not be read.");
  EXPECT_EQ(display_.open_now(), 0u);
  EXPECT_EQ(display_.opened(SourceKind::Primary), 2u);

  display_.fail_reads(std::nullopt);
  ASSERT_TRUE(grabber_.grab_region(10, 10, 50, 50));
  EXPECT_EQ(display_.opened(SourceKind::Primary), 3u);

  // A new source that brings no frame in half a second is closed again.
  clock_.now += 5s;
  display_.withhold_frames(true);
  const auto slept_before = clock_.slept;
  auto silent = grabber_.grab_region(10, 10, 50, 50);
  ASSERT_FALSE(silent);
  EXPECT_EQ(std::get<ErrorFailure>(silent.error()).text, "No frame arrived from the screen.");
  EXPECT_EQ(clock_.slept - slept_before, 504ms);
  // The old, stale source stays cached until a new one has delivered.
  EXPECT_EQ(display_.open_now(), 1u);
}

TEST_F(ScreenGrabberTest, RegionGrabsPreferTheMonitorOfTheLastScreenGrab) {
  // The right monitor's logical rectangle starts at 1280, inside the left one's 0..1920.
  auto first = grabber_.grab_region(1400, 100, 10, 10);
  ASSERT_TRUE(first);
  EXPECT_TRUE(*first == crop_image(whole(display_, left_), FrameRect{1400, 100, 10, 10}));
  ASSERT_TRUE(grabber_.grab_screen(std::nullopt, {}));  // the pointer is on the right monitor
  auto second = grabber_.grab_region(1400, 100, 10, 10);
  ASSERT_TRUE(second);
  EXPECT_TRUE(*second == crop_image(whole(display_, right_), FrameRect{180, 150, 15, 15}));
}

TEST_F(ScreenGrabberTest, CursorGeometryFallsBackToThePrimaryMonitor) {
  const auto right = grabber_.get_cursor_monitor_geometry();
  ASSERT_TRUE(right);
  EXPECT_DOUBLE_EQ(right->x, 1280);
  EXPECT_DOUBLE_EQ(right->scale, 1.5);
  EXPECT_NEAR(right->width, 1706.666666, 1e-5);
  // Between the monitors' edges the nearest one counts.
  display_.set_pointer(platform::ScreenPoint{-40, 500});
  EXPECT_DOUBLE_EQ(grabber_.get_cursor_monitor_geometry()->x, 0);
  display_.set_pointer(std::nullopt);
  const auto primary = grabber_.get_cursor_monitor_geometry();
  ASSERT_TRUE(primary);
  EXPECT_DOUBLE_EQ(primary->width, 1920);
  EXPECT_DOUBLE_EQ(primary->scale, 1);
  display_.remove_monitors();
  EXPECT_FALSE(grabber_.get_cursor_monitor_geometry());
}

}  // namespace
}  // namespace tovenix::capture
