// Stretching the capture overlay over a second screen: its geometry, and the command on the fake desktop
// with the capture service's doubles.
#include "capture/span_overlay.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <thread>

#include "capture/capture_render.h"
#include "core/dispatch_support.h"

namespace tovenix::capture {
namespace {

using core::App;
using core::testing::expect_error;
using nlohmann::json;

// The frame is the smallest rectangle that holds both the captured screen and the span. The
// capture and second rectangles are counted from the frame's top left corner, so they can be drawn
// inside one window, while frame and capture_screen stay in desktop coordinates.
TEST(SpanGeometry, FollowsTheTargetAndTheSecondScreen) {
  const capture::OverlayTarget screen{0, 0, 1920, 1080, 1};
  struct Case {
    capture::OverlayTarget target;
    std::optional<DesktopRect> span;
    DesktopRect frame, capture_screen, capture;
    std::optional<DesktopRect> second;
  };
  // In the third row the second screen lies to the left: the frame starts at -1280 and is 1920 -
  // (-1280) = 3200 wide, and the captured screen moves to 0 - (-1280) = 1280 inside it. The frame
  // keeps the taller height, 1080. In the row with scale 1.5, a height of 0.2 x 1.5 = 0.3 would
  // round to 0, yet 1 is expected, so a small size never collapses to nothing.
  const Case cases[] = {
      {screen, std::nullopt, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, std::nullopt},
      {screen, DesktopRect{1920, 0, 1280, 1024}, {0, 0, 3200, 1080}, {0, 0, 1920, 1080}, {0, 0, 1920, 1080},
       DesktopRect{1920, 0, 1280, 1024}},
      {screen, DesktopRect{-1280, 0, 1280, 1024}, {-1280, 0, 3200, 1080}, {0, 0, 1920, 1080}, {1280, 0, 1920, 1080},
       DesktopRect{0, 0, 1280, 1024}},
      // 100.5 x 1.5 = 150.75 rounds to 151; halves round away from zero.
      {{100.5, -1, 10, 0.2, 1.5}, std::nullopt, {151, -2, 15, 1}, {151, -2, 15, 1}, {0, 0, 15, 1}, std::nullopt},
      // A scale of 0 or not-a-number counts as 1; not-a-number positions count as 0.
      {{10, 20, 30, 40, 0}, std::nullopt, {10, 20, 30, 40}, {10, 20, 30, 40}, {0, 0, 30, 40}, std::nullopt},
      {{std::nan(""), 20, 30, 40, std::nan("")}, std::nullopt, {0, 20, 30, 40}, {0, 20, 30, 40}, {0, 0, 30, 40},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SpanGeometry g = span_geometry(c.target, c.span);
    EXPECT_EQ(g.frame, c.frame);
    EXPECT_EQ(g.capture_screen, c.capture_screen);
    EXPECT_EQ(g.capture, c.capture);
    EXPECT_EQ(g.second, c.second);
  }
}

// Page numbers and targets at the edges of the 32-bit range saturate instead of wrapping.
TEST(SpanGeometry, SaturatesInsteadOfOverflowing) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  // The target's 1e12 does not fit 32 bits and is clamped to kMax. The span reaches down to kMin +
  // kMax = -1 and the target to 100, so the frame would be 100 - kMin high, which is over the
  // limit and clamped too.
  SpanGeometry g = span_geometry({1e12, 0, 1e12, 100, 1}, DesktopRect{kMin, kMin, kMax, kMax});
  EXPECT_EQ(g.capture_screen, (DesktopRect{kMax, 0, kMax, 100}));
  EXPECT_EQ(g.frame, (DesktopRect{kMin, kMin, kMax, kMax}));
  // The offset y is 0 - kMin = 2147483648, one more than kMax. Plain 32-bit arithmetic would
  // overflow here, so the subtraction needs a wider type before the clamp.
  EXPECT_EQ(g.capture, (DesktopRect{kMax, kMax, kMax, 100}));
  EXPECT_EQ(g.second, (DesktopRect{0, 0, kMax, kMax}));

  // The opposite corner: the target is clamped to kMin while the span sits at kMax, so here the
  // second screen's offset is the one that goes over the limit.
  SpanGeometry far = span_geometry({-1e12, -1e12, 1, 1, 1}, DesktopRect{kMax, kMax, kMax, kMax});
  EXPECT_EQ(far.frame, (DesktopRect{kMin, kMin, kMax, kMax}));
  EXPECT_EQ(far.second, (DesktopRect{kMax, kMax, kMax, kMax}));
}

// Registers the command under its public name, so that most tests go through the JSON dispatch,
// and replaces the window entry with a double that records each call.
class SpanOverlay : public core::testing::LoggedDispatchTest {
 protected:
  SpanOverlay() {
    EXPECT_TRUE(registry_.add("span_overlay_to_second_screen", &span_overlay_to_second_screen));
    // The double samples the stored span at the moment of the call. That is how a test can tell
    // whether the command stored the span before or after it asked for the window.
    services_.show_capture_window = [this](App&, std::optional<capture::OverlayTarget> target, int mode) {
      shown.push_back(mode);
      EXPECT_TRUE(target);  // the overlay is placed over the captured monitor and the span
      span_when_shown = app_.data.capture.overlay_span.get().has_value();
    };
  }
  std::vector<int> shown;
  // Starts as false, so a command that never reaches the window entry also fails the check on it.
  bool span_when_shown = false;
};

// No overlay target is set, which is what counts as nothing captured. The command must refuse
// before it touches state: the earlier span survives, no window is placed and no line is logged.
TEST_F(SpanOverlay, WithoutACaptureNothingChanges) {
  app_.data.capture.overlay_span.set(capture::OverlaySpan{1, 2, 3, 4});
  expect_error(call("span_overlay_to_second_screen", R"({"physical":[1920,0,1280,1024]})"), std::string(kNothingCapturedText));
  ASSERT_TRUE(app_.data.capture.overlay_span.get());
  EXPECT_EQ(app_.data.capture.overlay_span.get()->width, 3);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(log().find("overlay-span"), std::string::npos);
}

TEST_F(SpanOverlay, SpansOverTheSecondScreenAndLogsTheGeometry) {
  app_.data.capture.overlay_target.set(capture::OverlayTarget{0, 0, 1920, 1080, 1});
  json reply = reply_json(call("span_overlay_to_second_screen", R"({"physical":[-1280,0,1280,1024]})"));
  // The second screen is at x 0 here although it was passed as -1280, because the reply counts it
  // from the frame's corner.
  EXPECT_EQ(reply, json::parse(R"({"frame":{"x":-1280,"y":0,"width":3200,"height":1080},
                                   "captureScreen":{"x":0,"y":0,"width":1920,"height":1080},
                                   "capture":{"x":1280,"y":0,"width":1920,"height":1080},
                                   "second":{"x":0,"y":0,"width":1280,"height":1024},"scale":1.0})"));
  EXPECT_EQ(shown, std::vector<int>{2});
  EXPECT_TRUE(span_when_shown);  // the span is in place before the window is placed
  auto span = app_.data.capture.overlay_span.get();
  ASSERT_TRUE(span);
  // The stored span keeps the desktop coordinates of the request, unlike the second rectangle in
  // the reply.
  EXPECT_EQ(span->x, -1280);
  EXPECT_EQ(span->height, 1024);
  EXPECT_NE(log().find(R"("event":"overlay-span","spanned":true,"frame":[-1280,0,3200,1080],"scale":1.000,)"
                       R"("capture":[1280,0,1920,1080],"second":[0,0,1280,1024]})"),
            std::string::npos)
      << log();
}

TEST_F(SpanOverlay, NoSecondScreenOrAnEmptyOneEndsTheSpan) {
  app_.data.capture.overlay_target.set(capture::OverlayTarget{0, 0, 1920, 1080, 1});
  // A null, a missing argument, a zero width and a negative height all mean that there is no
  // second screen. None of them is an error.
  for (std::string args : {R"({"physical":null})", "{}", R"({"physical":[1920,0,0,1024]})",
                           R"({"physical":[1920,0,1280,-5]})"}) {
    // Set again on each round, since the round before has cleared it; otherwise the check on the
    // cleared span would show nothing.
    app_.data.capture.overlay_span.set(capture::OverlaySpan{1, 2, 3, 4});
    json reply = reply_json(call("span_overlay_to_second_screen", args));
    EXPECT_EQ(reply["second"], json(nullptr)) << args;
    EXPECT_EQ(reply["frame"], reply["captureScreen"]) << args;
    EXPECT_FALSE(app_.data.capture.overlay_span.get()) << args;
  }
  EXPECT_NE(log().find(R"("spanned":false,"frame":[0,0,1920,1080],"scale":1.000,"capture":[0,0,1920,1080],"second":null})"),
            std::string::npos)
      << log();
}

TEST_F(SpanOverlay, IsNotAvailableWithoutTheCaptureWindow) {
  // An empty entry stands for a build without the capture window. The command answers with an
  // error instead of calling it.
  services_.show_capture_window = nullptr;
  app_.data.capture.overlay_target.set(capture::OverlayTarget{0, 0, 1920, 1080, 1});
  expect_error(call("span_overlay_to_second_screen", "{}"),
               "span_overlay_to_second_screen is not available in this build: the screen capture subsystem is not "
               "built yet.");
  EXPECT_FALSE(app_.data.capture.overlay_span.get());
}

// Off the main thread the window work is posted and waited for at most 3 s; a time-out is the answer,
// the span stays as set and no log line is written.
TEST_F(SpanOverlay, AnUnansweredMainThreadWaitTimesOut) {
  app_.data.capture.overlay_target.set(capture::OverlayTarget{0, 0, 1920, 1080, 1});
  // A placeholder error whose text differs from the expected one, so the test fails if the thread
  // never stores an answer.
  Result<core::Reply> answer = fail("not run");
  // Joining at once blocks the test's thread until the command returns, so work posted to it
  // cannot run and the wait has to time out. The join also makes it sound to read the answer
  // afterwards.
  std::thread([&] {
    core::CommandContext ctx{app_, "capture"};
    answer = span_overlay_to_second_screen(ctx, core::Int32x4{1920, 0, 1280, 1024});
  }).join();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "timed out waiting on channel");
  EXPECT_TRUE(app_.data.capture.overlay_span.get());
  EXPECT_EQ(log().find("overlay-span"), std::string::npos);
}

}  // namespace
}  // namespace tovenix::capture
