// The long-capture session on fakes: the start thread's first frame, the loop's rounds, the notices
// of failing grabs, and stopping versus finishing.

#include <gtest/gtest.h>

#include <deque>

#include "longcap/long_session.h"
#include "longcap/stitcher.h"
#include "synthetic_document.h"

namespace tovenix::longcap {
namespace {

using testing::SyntheticDocument;

struct FakeDesk {
  SyntheticDocument doc{{}};
  std::uint32_t scroll = 0;
  int failing_grabs = 0;
  // The next this many grabs still show a drawing of the overlay's that its page has already taken
  // away: a tinted block in the frame's top left.
  int stained_grabs = 0;
  bool open = true;
  std::vector<std::string> payloads;
  std::vector<std::pair<std::string, std::string>> lines;
  std::vector<std::function<void()>> threads;
  int grabs = 0;
  int auto_off = 0;
  int releases = 0;  // of what the grabs keep open
  std::function<void(std::chrono::milliseconds)> on_sleep;

  SessionPorts ports() {
    SessionPorts p;
    p.grab = [this](double, double, double, double) -> std::expected<RgbaImage, std::string> {
      ++grabs;
      if (failing_grabs > 0) {
        --failing_grabs;
        return std::unexpected("i18n:capture.failure.error");
      }
      RgbaImage frame = doc.frame(scroll);
      if (stained_grabs > 0) {
        --stained_grabs;
        for (std::uint32_t y = 0; y < 40; ++y)
          for (std::uint32_t x = 0; x < 40; ++x) frame.pixels[(std::size_t{y} * frame.width + x) * 4 + 2] ^= 0x60;
      }
      return frame;
    };
    p.release_grabs = [this] { ++releases; };
    p.overlay_origin = [] { return std::pair{0.0, 0.0}; };
    p.send_progress = [this](std::string payload) { payloads.push_back(std::move(payload)); };
    p.long_auto_off = [this] { ++auto_off; };
    p.capture_open = [this] { return open; };
    p.encode_png = [](const RgbaImage& img) -> std::expected<std::vector<std::uint8_t>, std::string> {
      return std::vector<std::uint8_t>{static_cast<std::uint8_t>(img.width), 1, 2};
    };
    p.log = [this](std::string_view event, const core::OpsFields& fields) { lines.emplace_back(event, fields.str()); };
    p.sleep = [this](std::chrono::milliseconds ms) {
      if (on_sleep) on_sleep(ms);
    };
    p.start_thread = [this](std::function<void()> body) {
      threads.push_back(std::move(body));
      return true;
    };
    return p;
  }
};

StartRequest request() {
  StartRequest r;
  r.hole = {10, 20, 600, 700};
  r.grab = r.hole;
  return r;
}

TEST(LongSessionArgs, GrabMaskAndCrossSkip) {
  const StageRect hole{100, 100, 400, 300};
  EXPECT_EQ(effective_grab(hole, {100.4, 99.6, 400, 300}), (StageRect{100.4, 99.6, 400, 300}));
  EXPECT_EQ(effective_grab(hole, {100.5, 100, 400, 300}), hole);
  EXPECT_EQ(effective_grab(hole, {100, 100, 2, 300}), hole);
  EXPECT_EQ(effective_grab(hole, {100, 100, 400.6, 300}), hole);

  const StageRect grab{0, 0, 400, 300};
  EXPECT_EQ(mask_ranges(grab, {{0, 10.2, 400, 9.9}}), (std::vector<RowRange>{{10, 21}}));
  EXPECT_TRUE(mask_ranges(grab, {{0, -50, 400, 40}, {0, 310, 400, 20}}).empty());
  EXPECT_EQ(mask_ranges(grab, {{0, 280, 400, 50}, {0, -5, 400, 10}}), (std::vector<RowRange>{{280, 300}, {0, 5}}));

  EXPECT_EQ(cross_skip_columns(-3.0), 0u);
  EXPECT_EQ(cross_skip_columns(2.5), 3u);
  EXPECT_EQ(cross_skip_columns(std::nullopt), 0u);
  SessionParams p;
  p.vertical = false;
  p.cross_skip = 40;
  p.stamp = 3;
  EXPECT_NE(long_start_fields(p).str().find("\"axis\":\"horizontal\""), std::string::npos);
  EXPECT_NE(long_start_fields(p).str().find("\"mask\":\",cross40\""), std::string::npos);
}

TEST(LongSession, NothingStartsWithoutAnOpenCapture) {
  FakeDesk desk;
  desk.open = false;
  LongSession session(desk.ports());
  session.start(request());
  EXPECT_TRUE(desk.threads.empty());
  EXPECT_TRUE(desk.lines.empty());
  EXPECT_EQ(session.current_stamp(), 0u);
}

TEST(LongSession, StartsStitchesAndFinishes) {
  FakeDesk desk;
  LongSession session(desk.ports());
  session.start(request());
  ASSERT_EQ(desk.threads.size(), 1u);
  ASSERT_EQ(desk.lines.at(0).first, "long-start");
  desk.threads[0]();  // the start thread
  ASSERT_TRUE(session.state().lock()->has_value());
  ASSERT_EQ(desk.payloads.size(), 1u);
  EXPECT_NE(desk.payloads[0].find("\"has\":false"), std::string::npos);
  EXPECT_NE(desk.payloads[0].find("\"png\":\""), std::string::npos);
  ASSERT_EQ(desk.threads.size(), 2u);  // the stitch loop
  EXPECT_TRUE(session.loop_running.load());

  int failures = 0;
  desk.scroll = 150;
  EXPECT_EQ(session.loop_round(failures), LongSession::Round::Continue);
  ASSERT_EQ(desk.payloads.size(), 2u);
  EXPECT_NE(desk.payloads[1].find("\"has\":true"), std::string::npos);
  EXPECT_EQ(desk.lines.back().first, "long-stitch");
  EXPECT_EQ(desk.lines.back().second.rfind("\"push\":\"appended\",\"why\":\"\",\"has\":true", 0), 0u);
  EXPECT_NE(desk.lines.back().second.find("shift=150"), std::string::npos);

  // While automatic scrolling runs the loop grabs nothing.
  session.auto_active = true;
  const int grabs = desk.grabs;
  EXPECT_EQ(session.loop_round(failures), LongSession::Round::Continue);
  EXPECT_EQ(desk.grabs, grabs);

  session.finish();
  EXPECT_FALSE(session.auto_active.load());
  EXPECT_EQ(desk.auto_off, 1);
  const std::optional<RgbaImage> picture = session.snapshot();
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->height, 700u + 150u);
  EXPECT_EQ(session.loop_round(failures), LongSession::Round::End);
  EXPECT_FALSE(session.loop_running.load());
  EXPECT_TRUE(session.snapshot().has_value());  // finishing keeps the picture for the next copy

  session.stop();
  EXPECT_FALSE(session.snapshot().has_value());
}

// Text recognition, or a save the user cancelled, takes the picture and leaves the capture open: the
// user scrolls on, and the picture follows from where it was.
TEST(LongSession, StitchingGoesOnFromAPictureAnActionTook) {
  FakeDesk desk;
  LongSession session(desk.ports());
  EXPECT_FALSE(session.resume());  // nothing to go on from
  session.start(request());
  desk.threads[0]();
  int failures = 0;
  desk.scroll = 150;
  session.loop_round(failures);
  session.finish();
  EXPECT_EQ(session.loop_round(failures), LongSession::Round::End);
  const std::uint64_t finished = session.current_stamp();

  ASSERT_TRUE(session.resume());
  EXPECT_GT(session.current_stamp(), finished);
  EXPECT_EQ(desk.lines.back().first, "long-resume");
  EXPECT_TRUE(session.loop_running.load());
  ASSERT_EQ(desk.threads.size(), 3u);  // a loop again
  EXPECT_TRUE(session.resume());       // stitching already: nothing changes
  EXPECT_EQ(desk.threads.size(), 3u);
  desk.scroll = 300;
  EXPECT_EQ(session.loop_round(failures), LongSession::Round::Continue);
  EXPECT_EQ(desk.lines.back().second.rfind("\"push\":\"appended\"", 0), 0u);
  session.finish();
  EXPECT_EQ(session.snapshot()->height, 700u + 300u);

  // A picture at the size limit stays stopped, and so does one whose capture has closed.
  session.state().lock()->value().limit = 1100;
  ASSERT_TRUE(session.resume());
  desk.scroll = 450;
  session.loop_round(failures);
  EXPECT_TRUE(session.state().lock()->value().stopped);
  session.finish();
  EXPECT_FALSE(session.resume());
  EXPECT_EQ(session.snapshot()->height, 700u + 300u);
  session.state().lock()->value().taken = true;
  desk.open = false;
  EXPECT_FALSE(session.resume());
  desk.open = true;
  session.stop();
  EXPECT_FALSE(session.resume());
}

// Quick taps of an arrow key, each scrolling the page by more than half of what a frame shows: two
// between frames would leave no rows in common, and the stitch could not go on. They go out one at a
// time, the next once the loop has seen the page move and come to rest, and the picture takes in all.
TEST(LongSession, QuickNudgesReachThePageOneAtATime) {
  FakeDesk desk;
  LongSession session(desk.ports());
  constexpr std::uint32_t kNudgeRows = 400;
  int waited = 0;
  session.set_nudge_sender([&](NudgePacer::Amount) {
    ++waited;
    desk.scroll += kNudgeRows;
  });
  session.start(request());
  desk.threads[0]();
  ASSERT_TRUE(session.nudge_now({0, -3}));
  desk.scroll += kNudgeRows;
  EXPECT_FALSE(session.nudge_now({0, -3}));
  EXPECT_FALSE(session.nudge_now({0, -3}));
  int failures = 0;
  for (int round = 0; round < 8; ++round) session.loop_round(failures);
  EXPECT_EQ(waited, 2);
  EXPECT_EQ(session.snapshot()->height, 700u + 3 * kNudgeRows);

  // Once the session is over, nudges wait for nothing.
  session.stop();
  EXPECT_EQ(session.loop_round(failures), LongSession::Round::End);
  EXPECT_TRUE(session.nudge_now({0, -3}));
  EXPECT_TRUE(session.nudge_now({0, -3}));
}

// Enter right after a turn of the wheel: the loop has not grabbed the page since it moved.
TEST(LongSession, FinishingStitchesTheScreenAsItIsThen) {
  struct Case {
    const char* what;
    std::uint32_t scroll_then;
    int failing_grabs;
    std::uint32_t height;
  };
  for (const Case& c : std::vector<Case>{{"scrolled on", 300, 0, 700 + 300},
                                         {"not scrolled", 150, 0, 700 + 150},
                                         {"grab failing", 300, 1, 700 + 150}}) {
    FakeDesk desk;
    LongSession session(desk.ports());
    session.start(request());
    desk.threads[0]();
    int failures = 0;
    desk.scroll = 150;
    session.loop_round(failures);
    desk.scroll = c.scroll_then;
    desk.failing_grabs = c.failing_grabs;
    session.finish();
    const std::optional<RgbaImage> picture = session.snapshot();
    ASSERT_TRUE(picture.has_value()) << c.what;
    EXPECT_EQ(picture->height, c.height) << c.what;
    // Nothing is stitched after the finish.
    desk.scroll = 450;
    EXPECT_EQ(session.loop_round(failures), LongSession::Round::End) << c.what;
    EXPECT_EQ(session.snapshot()->height, c.height) << c.what;
  }
}

// Copy waits for long capture to be idle after finishing: the loop must not sleep out its round.
TEST(LongSession, TheLoopEndsSoonAfterAFinishDuringItsPause) {
  FakeDesk desk;
  LongSession session(desk.ports());
  session.start(request());
  desk.threads[0]();
  ASSERT_EQ(desk.threads.size(), 2u);
  // The finish comes during the first sleep of the loop's pause.
  std::chrono::milliseconds slept{0};
  desk.on_sleep = [&](std::chrono::milliseconds ms) {
    if (slept.count() == 0) {
      EXPECT_EQ(desk.releases, 0) << "the grabs are let go while the session still grabs";
      session.finish();
    }
    slept += ms;
  };
  desk.threads[1]();  // the loop: returns once it has ended
  EXPECT_FALSE(session.loop_running.load());
  EXPECT_LT(slept, kStitchLoopPeriod / 4);
  EXPECT_EQ(desk.releases, 1) << "the grabs keep what they hold open after the session";
}

TEST(LongSession, FifthFailingGrabInARowGivesOneNotice) {
  for (const auto& [failing, notices] : std::vector<std::pair<int, int>>{{4, 0}, {5, 1}, {10, 1}}) {
    FakeDesk desk;
    LongSession session(desk.ports());
    session.start(request());
    desk.threads[0]();
    const std::size_t before = desk.payloads.size();
    desk.failing_grabs = failing;
    int failures = 0;
    for (int i = 0; i < failing; ++i) session.loop_round(failures);
    desk.scroll = 100;
    session.loop_round(failures);  // a success
    int seen = 0;
    for (std::size_t i = before; i < desk.payloads.size(); ++i)
      seen += desk.payloads[i].find("capture.failure.error") != std::string::npos;
    EXPECT_EQ(seen, notices) << failing << " failing grabs";
    EXPECT_EQ(failures, 0);
  }
}

TEST(LongSession, StoppedBeforeTheFirstFrameInstallsNothing) {
  FakeDesk desk;
  LongSession session(desk.ports());
  session.start(request());
  session.stop();
  desk.threads[0]();
  EXPECT_FALSE(session.state().lock()->has_value());
  EXPECT_TRUE(desk.payloads.empty());

  // Two quick starts: only the second session installs its state.
  session.start(request());
  session.start(request());
  desk.threads[1]();
  EXPECT_FALSE(session.state().lock()->has_value());
  desk.threads[2]();
  EXPECT_EQ((*session.state().lock())->stamp, session.current_stamp());
}

// Long capture begun while the overlay still showed something over the selection (a recognition's
// tinted lines): the screen shows it for a moment after the page has taken it away.
TEST(LongSession, TheFirstFrameIsTheScreenOnceItHoldsStill) {
  FakeDesk desk;
  desk.stained_grabs = 1;
  LongSession session(desk.ports());
  session.start(request());
  desk.threads[0]();
  auto state = session.state().lock();
  ASSERT_TRUE(state->has_value());
  EXPECT_TRUE(stitched_picture(**state).pixels == desk.doc.frame(0).pixels);
}

TEST(LongSession, FailedFirstGrabSendsOnlyTheNotice) {
  FakeDesk desk;
  desk.failing_grabs = 1;
  LongSession session(desk.ports());
  session.start(request());
  desk.threads[0]();
  EXPECT_FALSE(session.state().lock()->has_value());
  ASSERT_EQ(desk.payloads.size(), 1u);
  EXPECT_EQ(desk.payloads[0],
            "{\"width\":0,\"height\":0,\"has\":false,\"notice\":\"i18n:capture.failure.error\",\"png\":null,"
            "\"viewX\":0,\"viewY\":0,\"viewW\":0,\"viewH\":0}");
  EXPECT_EQ(desk.threads.size(), 1u);  // no loop
  EXPECT_EQ(desk.releases, 1);
}

}  // namespace
}  // namespace tovenix::longcap

#include "longcap/scroll_pass.h"

namespace tovenix::longcap {
namespace {

TEST(ScrollPass, InsideTheHoleAndAwayFromTheControls) {
  const StageRect hole{100, 100, 400, 300};
  const std::vector<StageRect> chrome{{200, 350, 100, 30}};
  struct Case {
    std::optional<std::pair<double, double>> p;
    bool passes;
  };
  for (const Case& c : std::vector<Case>{{std::pair{150.0, 150.0}, true},
                                         {std::pair{500.0, 150.0}, false},  // the right edge is outside
                                         {std::pair{499.9, 150.0}, true},
                                         {std::pair{99.9, 150.0}, false},
                                         {std::pair{305.9, 360.0}, false},  // 5.9 px beside the toolbar
                                         {std::pair{306.0, 360.0}, true},   // 6 px beside it
                                         {std::pair{250.0, 344.0}, false},
                                         {std::nullopt, false}}) {
    EXPECT_EQ(scroll_passes(c.p, hole, chrome), c.passes) << (c.p ? c.p->first : -1) << "," << (c.p ? c.p->second : -1);
  }
}

}  // namespace
}  // namespace tovenix::longcap
