// Automatic scrolling on fakes: how the step adapts and when the run stops, the change test between
// grabs, a run down a synthetic page to its end, the user's input that stops it (and the input that
// does not), and the input watch that every way of stopping ends.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "longcap/auto_scroll.h"
#include "longcap/stitcher.h"
#include "synthetic_document.h"

namespace tovenix::longcap {
namespace {

using testing::SyntheticDocument;

StitchOutcome outcome(OutcomeKind kind, float confidence = 0.5f) {
  StitchOutcome o;
  o.kind = kind;
  o.confidence = confidence;
  return o;
}

TEST(AutoTuning, StepAdaptsAndStopRulesFire) {
  struct Case {
    const char* name;
    std::vector<StitchOutcome> outcomes;
    double fraction;
    bool stop;
    std::optional<std::string> notice;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"one strong frame keeps the step", {outcome(OutcomeKind::Appended, 0.9f)}, 0.34, false, {}},
      {"two strong frames grow it", {outcome(OutcomeKind::Appended, 0.9f), outcome(OutcomeKind::Prepended, 0.6f)}, 0.34 * 1.12, false, {}},
      {"growth stops at 0.55", std::vector<StitchOutcome>(12, outcome(OutcomeKind::Appended, 0.9f)), 0.55, false, {}},
      {"a weak frame shrinks it, not below 0.22", {outcome(OutcomeKind::Appended, 0.1f), outcome(OutcomeKind::Appended, 0.1f)}, 0.22, false, {}},
      {"a middling or unknown confidence brings it back to 0.34",
       {outcome(OutcomeKind::NoMatch), outcome(OutcomeKind::Appended, nan)}, 0.34, false, {}},
      {"misses shrink it by 0.72", {outcome(OutcomeKind::NoMatch), outcome(OutcomeKind::NoMatch)}, 0.34 * 0.72 * 0.72, false, {}},
      {"the fourth miss in a row stops", std::vector<StitchOutcome>(4, outcome(OutcomeKind::NoMatch)), 0.14, true, kFrameNotice},
      {"a placed frame clears the misses",
       {outcome(OutcomeKind::NoMatch), outcome(OutcomeKind::NoMatch), outcome(OutcomeKind::NoMatch),
        outcome(OutcomeKind::Appended), outcome(OutcomeKind::NoMatch)},
       0.34 * 0.72, false, {}},
      {"the third unchanged frame is the end", std::vector<StitchOutcome>(3, outcome(OutcomeKind::Unchanged)), 0.34, true, kEndNotice},
      {"the limit stops without a notice", {outcome(OutcomeKind::Limit)}, 0.34, true, std::nullopt},
  };
  for (const Case& c : cases) {
    AutoTuning t;
    AutoVerdict last;
    for (const StitchOutcome& o : c.outcomes) {
      ASSERT_FALSE(last.stop) << c.name;
      last = adapt_tuning(t, o);
    }
    EXPECT_NEAR(t.fraction, c.fraction, 1e-9) << c.name;
    EXPECT_EQ(last.stop, c.stop) << c.name;
    EXPECT_EQ(last.notice, c.notice) << c.name;
  }
}

RgbaImage flat(std::uint32_t w, std::uint32_t h, std::uint8_t v) {
  return RgbaImage{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, v)};
}

TEST(FramesDiffer, SizeOrMeanDifferenceOfSampledColours) {
  EXPECT_TRUE(frames_differ(flat(4, 4, 10), flat(4, 5, 10)));
  EXPECT_FALSE(frames_differ(flat(4, 4, 10), flat(4, 4, 10)));
  EXPECT_TRUE(frames_differ(flat(4, 4, 10), flat(4, 4, 13)));   // mean 3
  EXPECT_FALSE(frames_differ(flat(4, 4, 10), flat(4, 4, 12)));  // mean 2
  // Only every fourth pixel's colour bytes count: the pixels between, and alpha, change nothing.
  RgbaImage sparse = flat(8, 1, 10);
  for (std::size_t i = 4; i < 16; ++i) sparse.pixels[i] = 255;
  sparse.pixels[3] = 0;
  EXPECT_FALSE(frames_differ(flat(8, 1, 10), sparse));
  EXPECT_FALSE(frames_differ(RgbaImage{}, RgbaImage{}));
}

// A page the fake mover scrolls: each step moves the view by the step's share of the visible rows.
struct FakeScreen {
  SyntheticDocument doc{{.content_rows = 1800}};
  std::uint32_t scroll = 0;
  int steps = 0;
  bool gone = false;
  std::optional<std::string> lock_error;
  // A busy application: a scroll shows on the screen only at the look after the `repaint_lag`-th since it.
  int repaint_lag = 0;
  std::uint32_t painted = 0;
  // A target scrolled by the wheel the program turns itself; what happens while it turns.
  bool wheel = false;
  std::function<void()> during_turn;
  int looks_since_scroll = 0;

  RgbaImage look() {
    if (painted != scroll && ++looks_since_scroll > repaint_lag) {
      painted = scroll;
      looks_since_scroll = 0;
    }
    return doc.frame(painted);
  }
};

class FakeMover final : public ScrollMover {
 public:
  FakeMover(FakeScreen& screen, OwnWheel own_wheel) : screen_(screen), own_wheel_(std::move(own_wheel)) {}
  std::string_view way() const override { return screen_.wheel ? "wheel" : "element"; }
  std::expected<ScrollStepReport, std::string> step(bool, double fraction, double grabbed) override {
    if (screen_.wheel) own_wheel_(true);
    if (screen_.during_turn) screen_.during_turn();
    if (screen_.wheel) own_wheel_(false);
    ++screen_.steps;
    screen_.looks_since_scroll = 0;
    const double rows = fraction * std::min<double>(screen_.doc.visible_rows(), grabbed);
    const double max = screen_.doc.max_scroll();
    ScrollStepReport r{screen_.scroll / max * 100, 0, 0, false};
    screen_.scroll = static_cast<std::uint32_t>(std::min(max, screen_.scroll + std::floor(rows)));
    r.after = screen_.scroll / max * 100;
    r.moved = r.after != r.before;
    return r;
  }

 private:
  FakeScreen& screen_;
  OwnWheel own_wheel_;
};

class FakeWatch final : public platform::InputWatch {
 public:
  explicit FakeWatch(int& alive) : alive_(alive) { ++alive_; }
  ~FakeWatch() override { --alive_; }

 private:
  int& alive_;
};

struct AutoDesk {
  FakeScreen screen;
  std::int64_t now = 1'000'000;
  bool open = true;
  int watches = 0;
  std::function<void(platform::RawInput)> seen;
  std::vector<std::pair<std::string, std::string>> lines;
  std::vector<std::string> payloads;
  std::vector<bool> long_auto;
  // The events that name the user's input as what stopped the scrolling, each before its "long-auto" false.
  std::vector<std::string> stops;
  std::vector<std::function<void()>> threads;
  bool click_on_controls = false;
  // Called on every pause of the run (with the time already moved on): the test's user acts here.
  std::function<void(int pause)> during_pause;
  int pauses = 0;

  SessionPorts session_ports() {
    SessionPorts p;
    p.grab = [this](double, double, double, double) -> std::expected<RgbaImage, std::string> { return screen.look(); };
    p.send_progress = [this](std::string payload) { payloads.push_back(std::move(payload)); };
    p.long_auto_off = [this] { long_auto.push_back(false); };
    p.capture_open = [this] { return open; };
    p.sleep = [](std::chrono::milliseconds) {};
    p.start_thread = [this](std::function<void()> body) {
      threads.push_back(std::move(body));
      return true;
    };
    return p;
  }

  AutoPorts auto_ports() {
    AutoPorts p;
    p.grab = session_ports().grab;
    p.lock_target = [this](std::pair<double, double>, OwnWheel own_wheel) -> std::expected<ScrollLock, std::string> {
      if (screen.lock_error) return std::unexpected(*screen.lock_error);
      return ScrollLock{std::make_unique<FakeMover>(screen, std::move(own_wheel)), 5, 50};
    };
    p.target_alive = [this](const ScrollLock&) { return !screen.gone; };
    p.notify_long_auto = [this](bool on) {
      long_auto.push_back(on);
      if (!on) stops.push_back("off");
    };
    p.notify_stopped_by_input = [this](std::optional<std::string_view> key) {
      stops.push_back(key ? "input " + std::string(*key) : "input");
    };
    p.watch_input = [this](std::function<void(platform::RawInput)> callback) -> Result<std::unique_ptr<platform::InputWatch>> {
      seen = std::move(callback);
      return std::unique_ptr<platform::InputWatch>(std::make_unique<FakeWatch>(watches));
    };
    p.click_check = [this]() -> std::optional<std::pair<std::pair<double, double>, bool>> {
      return std::pair{std::pair{12.0, 34.0}, !click_on_controls};
    };
    p.capture_open = [this] { return open; };
    p.now_ms = [this] { return now; };
    p.sleep = [this](std::chrono::milliseconds ms) {
      now += ms.count();
      ++pauses;
      if (during_pause) during_pause(pauses);
    };
    p.start_thread = [this](std::function<void()> body) {
      threads.push_back(std::move(body));
      return true;
    };
    p.log = [this](std::string_view event, const core::OpsFields& fields) { lines.emplace_back(event, fields.str()); };
    return p;
  }

  int count(std::string_view event, std::string_view part = "") const {
    int n = 0;
    for (const auto& [e, f] : lines) n += e == event && f.find(part) != std::string::npos;
    return n;
  }
};

class AutoScrollRun : public ::testing::Test {
 protected:
  AutoScrollRun() {
    session_.set_auto_ender([this] { auto_.end_with_session(); });
    StartRequest r;
    r.hole = r.grab = {0, 0, 600, 700};
    session_.start(r);
    desk_.threads.at(0)();  // the start thread installs the first frame
    desk_.threads.clear();
  }

  // Turns automatic scrolling on and runs its thread here, to its end.
  void run_auto() {
    auto_.set(true);
    ASSERT_EQ(desk_.threads.size(), 1u);
    auto body = std::move(desk_.threads[0]);
    desk_.threads.clear();
    body();
  }

  // The run reached the page's end and stitched all of it: header, every content row, footer.
  void expect_the_whole_page() {
    EXPECT_EQ(desk_.screen.scroll, desk_.screen.doc.max_scroll());
    const std::optional<RgbaImage> picture = session_.snapshot();
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->height, desk_.screen.doc.shape().content_rows + 40u + 30u);
  }

  AutoDesk desk_;
  LongSession session_{desk_.session_ports()};
  AutoScroll auto_{session_, desk_.auto_ports()};
};

TEST_F(AutoScrollRun, ScrollsToTheEndAndKeepsThePage) {
  run_auto();
  EXPECT_EQ(desk_.count("auto-stitch", "\"push\":\"unchanged\",\"still\":2"), 1);
  EXPECT_EQ(desk_.count("auto-stop"), 1);
  EXPECT_EQ(desk_.count("auto-stitch", "\"push\":\"failed\""), 0);
  ASSERT_FALSE(desk_.payloads.empty());
  EXPECT_NE(desk_.payloads.back().find(kEndNotice), std::string::npos);
  EXPECT_EQ(desk_.long_auto, (std::vector<bool>{true, false}));
  EXPECT_EQ(desk_.watches, 0);
  EXPECT_FALSE(auto_.thread_running());
  EXPECT_FALSE(session_.auto_active.load());
  expect_the_whole_page();
}

TEST_F(AutoScrollRun, AViewThatRepaintsLateIsFollowedToItsEnd) {
  desk_.screen.repaint_lag = 5;
  run_auto();
  EXPECT_EQ(desk_.count("auto-stitch", "\"push\":\"failed\""), 0);
  expect_the_whole_page();
}

// Slower than the first wait (about 0.7 s): the still frame that wait gives does not end the run, the
// next step waits twice as long and sees the page move.
TEST_F(AutoScrollRun, AViewSlowerThanTheFirstWaitIsWaitedForLongerAfterAStillFrame) {
  desk_.screen.repaint_lag = 14;
  run_auto();
  EXPECT_GE(desk_.count("auto-stitch", "\"push\":\"unchanged\",\"still\":0"), 1);
  expect_the_whole_page();
}

TEST_F(AutoScrollRun, TheUsersKeyStopsItOnlyAfterTheFirst400Ms) {
  desk_.during_pause = [this](int pause) {
    if (pause == 2) desk_.now += 500;
    if (pause <= 2) desk_.seen(platform::RawInput::Key);
  };
  run_auto();
  // The key at the first pause (36 ms in) was dropped; the one half a second later stopped the run.
  EXPECT_EQ(desk_.count("auto-stop", "\"why\":\"user-input\""), 1);
  EXPECT_EQ(desk_.count("auto-stitch"), 1);  // the first key did not end the first cycle
  EXPECT_LT(desk_.screen.scroll, desk_.screen.doc.max_scroll());
  // Its last line says the scrolling has ended: no step can come after it.
  ASSERT_FALSE(desk_.lines.empty());
  EXPECT_EQ(desk_.lines.back().first, "auto-end");
  EXPECT_EQ(desk_.count("auto-end"), 1);
  EXPECT_EQ(desk_.long_auto.back(), false);
  // The page hears that the input stopped it, before the switch goes off: the key is on its way there.
  EXPECT_EQ(desk_.stops, (std::vector<std::string>{"input", "off"}));
  EXPECT_EQ(desk_.watches, 0);
  EXPECT_TRUE(session_.snapshot().has_value());  // what was stitched stays
}

// The page gets its keys after the host: it is told whether the input that stopped the scrolling was
// Enter or Escape, so that it takes that key as the stop and an Enter that came after another key as a
// copy. The first input counts, whether the run saw it or the page's own stop (its key) came first.
TEST_F(AutoScrollRun, TheStopNamesTheFirstInputForThePage) {
  using platform::RawInput;
  struct Case {
    const char* name;
    std::vector<RawInput> inputs;
    bool page_stops_first;
    std::vector<std::string> told;
  };
  const std::vector<Case> cases = {
      {"another key, then Enter", {RawInput::Key, RawInput::EnterKey}, false, {"input", "off"}},
      {"Enter", {RawInput::EnterKey, RawInput::Key}, false, {"input Enter", "off"}},
      {"Escape", {RawInput::EscapeKey}, false, {"input Escape", "off"}},
      {"a click, then Enter", {RawInput::LeftPress, RawInput::EnterKey}, false, {"input", "off"}},
      {"another key, then the page's stop on Enter", {RawInput::Key, RawInput::EnterKey}, true, {"input", "off"}},
      {"Escape, then the page's stop on it", {RawInput::EscapeKey}, true, {"input Escape", "off"}},
      {"the page's stop with no input before it", {}, true, {"off"}},
  };
  for (const Case& c : cases) {
    desk_.stops.clear();
    desk_.lines.clear();
    if (!session_.state().lock()->has_value()) {
      StartRequest r;
      r.hole = r.grab = {0, 0, 600, 700};
      session_.start(r);
      desk_.threads.at(0)();
      desk_.threads.clear();
    }
    auto_.set(true);
    ASSERT_EQ(desk_.threads.size(), 1u) << c.name;
    auto body = std::move(desk_.threads[0]);
    desk_.threads.clear();
    desk_.now += 500;  // past the first 400 ms
    for (RawInput input : c.inputs) desk_.seen(input);
    if (c.page_stops_first) auto_.set(false);
    body();
    EXPECT_EQ(desk_.stops, c.told) << c.name;
    EXPECT_EQ(desk_.count("auto-stop", "user-input"), c.inputs.empty() ? 0 : 1) << c.name;
    EXPECT_FALSE(auto_.thread_running()) << c.name;
  }
}

TEST_F(AutoScrollRun, ClicksOnTheControlsOwnWheelAndOtherButtonsDoNotStopIt) {
  desk_.click_on_controls = true;
  desk_.during_pause = [this](int pause) {
    if (pause == 2) {
      desk_.now += 500;
      desk_.seen(platform::RawInput::LeftPress);
      desk_.seen(platform::RawInput::OtherPress);
    }
  };
  run_auto();
  EXPECT_EQ(desk_.count("auto-click", "\"at\":[12,34],\"stops\":false"), 1);
  EXPECT_EQ(desk_.count("auto-stop", "user-input"), 0);
  EXPECT_EQ(desk_.screen.scroll, desk_.screen.doc.max_scroll());
  // The page's end stopped it, not the user: nothing says input did.
  EXPECT_EQ(desk_.stops, (std::vector<std::string>{"off"}));
}

TEST_F(AutoScrollRun, ItsOwnWheelDoesNotStopItHoweverLongATurnTakes) {
  desk_.screen.wheel = true;
  // A loaded machine: the turn takes a second, and its wheel is heard before it ends.
  desk_.screen.during_turn = [this] {
    desk_.now += 1000;
    desk_.seen(platform::RawInput::Wheel);
  };
  run_auto();
  EXPECT_EQ(desk_.count("auto-stop", "user-input"), 0);
  EXPECT_EQ(desk_.screen.scroll, desk_.screen.doc.max_scroll());
}

TEST_F(AutoScrollRun, TheUsersWheelStopsIt) {
  desk_.screen.wheel = true;
  // Once the program's own wheel has had time to arrive.
  desk_.during_pause = [this](int pause) {
    if (pause != 2) return;
    desk_.now += 500;
    desk_.seen(platform::RawInput::Wheel);
  };
  run_auto();
  EXPECT_EQ(desk_.count("auto-stop", "user-input"), 1);
}

TEST_F(AutoScrollRun, AClickElsewhereStopsIt) {
  desk_.during_pause = [this](int pause) {
    if (pause == 1) desk_.seen(platform::RawInput::LeftPress);  // within 400 ms: ignored, not logged
    if (pause == 2) {
      desk_.now += 500;
      desk_.seen(platform::RawInput::LeftPress);
    }
  };
  run_auto();
  EXPECT_EQ(desk_.count("auto-click", "\"stops\":true"), 1);
  EXPECT_EQ(desk_.count("auto-stop", "user-input"), 1);
}

TEST_F(AutoScrollRun, TargetFailuresEndItWithTheirMessage) {
  desk_.screen.lock_error = kUnsupportedText;
  run_auto();
  EXPECT_EQ(desk_.screen.steps, 0);
  EXPECT_EQ(desk_.count("auto-stop", "\"why\":\"This window does not support automatic scrolling."), 1);
  EXPECT_NE(desk_.payloads.back().find(kUnsupportedText), std::string::npos);
  EXPECT_EQ(desk_.watches, 0);

  desk_.screen.lock_error.reset();
  desk_.during_pause = [this](int pause) {
    if (pause == 3) desk_.screen.gone = true;
  };
  run_auto();
  EXPECT_NE(desk_.payloads.back().find(kTargetGoneText), std::string::npos);
  EXPECT_FALSE(auto_.thread_running());
}

TEST_F(AutoScrollRun, EveryStopEndsTheInputWatch) {
  const std::vector<std::pair<const char*, std::function<void()>>> stops = {
      {"toggle off", [this] { auto_.set(false); }},
      {"session stopped", [this] { session_.stop(); }},
      {"session finished", [this] { session_.finish(); }},
  };
  for (const auto& [name, stop] : stops) {
    if (!session_.state().lock()->has_value()) {
      StartRequest r;
      r.hole = r.grab = {0, 0, 600, 700};
      session_.start(r);
      desk_.threads.at(0)();
      desk_.threads.clear();
    }
    auto_.set(true);
    EXPECT_EQ(desk_.watches, 1) << name;
    stop();
    EXPECT_EQ(desk_.watches, 0) << name;
    EXPECT_FALSE(session_.auto_active.load()) << name;
    // The thread, run now, sees that it was stopped and scrolls nothing.
    const int steps = desk_.screen.steps;
    auto body = std::move(desk_.threads.at(0));
    desk_.threads.clear();
    body();
    EXPECT_EQ(desk_.screen.steps, steps) << name;
    EXPECT_FALSE(auto_.thread_running()) << name;
  }
}

TEST_F(AutoScrollRun, NothingRunsWithoutAnOpenCapture) {
  desk_.open = false;
  auto_.set(true);
  EXPECT_TRUE(desk_.threads.empty());
  EXPECT_EQ(desk_.watches, 0);
  EXPECT_FALSE(session_.auto_active.load());
  EXPECT_EQ(desk_.long_auto, (std::vector<bool>{false}));
}

TEST_F(AutoScrollRun, ASecondSwitchOnReusesTheRunningThreadAndWatch) {
  auto_.set(true);
  auto_.set(true);
  EXPECT_EQ(desk_.threads.size(), 1u);
  EXPECT_EQ(desk_.count("auto-skip", "watch already running"), 1);
  EXPECT_EQ(desk_.count("auto-input", "ok"), 1);
  EXPECT_EQ(desk_.watches, 1);
  auto_.set(false);
  desk_.threads.at(0)();
  EXPECT_EQ(desk_.watches, 0);
}

}  // namespace
}  // namespace tovenix::longcap
