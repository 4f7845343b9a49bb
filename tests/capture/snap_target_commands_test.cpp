// Snap targets on the in-memory desktop: the window rectangles of the session, and element chains
// walked through element trees the test builds (including a provider that hangs), shaped into stage
// rectangles. The commands are called through a registry as the page calls them.

#include "capture/snap_target_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_test_support.h"
#include "capture/element_chain.h"
#include "capture/window_lister.h"
#include "core/app.h"
#include "platform/fake/fake_platform.h"

namespace tovenix::capture {
namespace {

using namespace std::chrono_literals;
using platform::ElementBounds;
using platform::fake::FakeElement;

// These two numbers tie a test's halves together: target() gives a session's window this handle
// and process, and set_window() files the element tree under the same handle. An element with
// another process id, such as kPid + 1, counts as foreign to the window.
constexpr std::int32_t kPid = 4242;
constexpr std::uint64_t kWindow = 77;

// Bounds are left, top, right, bottom, unlike target(), which takes a width and height: {40, 40,
// 100, 100} is 60 by 60 here.
FakeElement element(ElementBounds bounds, std::vector<FakeElement> children = {}) {
  FakeElement e;
  e.bounds = bounds;
  e.process_id = kPid;
  e.children = std::move(children);
  return e;
}

// Polls every millisecond and gives up after 5 seconds, so a hang becomes a failed expectation.
// The predicate runs many times and may itself send a command.
template <class Pred>
bool wait_until(Pred done) {
  const auto limit = std::chrono::steady_clock::now() + 5s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Far above the program's own budget: the levels a walk finds must arrive within it even on a loaded
// machine, and only the hung provider's test waits it out.
constexpr std::chrono::milliseconds kBudget{1500};

// A test puts window rectangles into the session and an element tree into the fake accessibility
// service, then sends a command through the registry and compares the JSON text that comes back.
// The walk's log line and the service's counters show what the reply does not: how many elements
// were found before shaping, and whether a tree was opened at all.
class SnapTargets : public ::testing::Test {
 protected:
  SnapTargets() {
    app_.main_thread_id.set(std::this_thread::get_id());
    EXPECT_TRUE(add_snap_target_commands(registry_, kBudget));
  }
  ~SnapTargets() override {
    // A walker still inside the fake provider holds it: let it go before the desktop does.
    desktop_.accessibility->release_slow();
    // Members are destroyed after this body, so a walker still alive here would be left with a
    // desktop that is gone. The check also makes each test prove that its trees were closed.
    EXPECT_TRUE(wait_until([&] { return desktop_.accessibility->trees_alive() == 0; }));
  }

  // Answers a page command as the dispatcher would, waiting for a task's answer.
  std::string call(std::string name, std::string args = "{}") {
    // Shared with the callback because call() can give up after 5 seconds: an answer that comes
    // later still finds a promise to set.
    auto answer = std::make_shared<std::promise<std::string>>();
    auto reply = answer->get_future();
    core::dispatch_command(app_, registry_, {std::move(name), std::move(args), "capture"},
                           [answer](platform::CommandReply r) { answer->set_value(r.body); });
    if (reply.wait_for(5s) != std::future_status::ready) return "<no reply>";
    return reply.get();
  }
  std::string chain_at(double x, double y) {
    // std::to_string writes six decimals, so 99.5 goes out as 99.500000, which is still a valid
    // JSON number.
    return call("element_chain", R"({"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + "}");
  }

  // A session on a monitor at (mx, my) with one window target per rectangle, all of kWindow's process.
  void open_session(std::vector<WindowTarget> targets, MonitorRect monitor = {0, 0, 1920, 1080}) {
    CaptureSession session;
    session.targets = std::move(targets);
    session.monitor_rect = monitor;
    // Replaces the session before it, so a test may call this again to change its targets.
    app_.data.capture.session.set(std::move(session));
  }
  static WindowTarget target(double x, double y, double w, double h, std::uint32_t pid = kPid) {
    return WindowTarget{x, y, w, h, kWindow, pid};
  }
  std::vector<std::string> chain_lines() const { return log_.lines_with(R"("event":"element_chain")"); }

  // Members are destroyed in reverse order: app_ goes before the tasks and the desktop it was
  // built on, and the log capture goes last.
  testing::LogCapture log_;
  platform::fake::FakeDesktop desktop_;
  TaskRuntime tasks_;
  core::App app_{desktop_.platform, tasks_};
  core::CommandRegistry registry_;
};

// The answer when no window lies under the point. It says "controls":true and "complete", unlike a
// window that was hit but has nothing to follow, which answers "controls":false and "noControls".
constexpr const char* kNoTarget = R"({"levels":[],"controls":true,"elevated":false,"reason":"complete"})";

TEST_F(SnapTargets, WindowTargetsAreTheSessionsRectanglesInStoredOrder) {
  // Without a session the answer is an empty list too, not an error.
  EXPECT_EQ(call("window_targets"), "[]");
  open_session({});
  EXPECT_EQ(call("window_targets"), "[]");
  open_session({target(10, 20, 300, 200), target(0.5, 0, 1920, 1080)});
  EXPECT_EQ(call("window_targets"), R"([{"x":10.0,"y":20.0,"width":300.0,"height":200.0},)"
                                    R"({"x":0.5,"y":0.0,"width":1920.0,"height":1080.0}])");
  EXPECT_EQ(call("request_accessibility"), "true");
}

TEST_F(SnapTargets, APointOverNoTargetAnswersCompleteWithoutLookingOrLogging) {
  EXPECT_EQ(chain_at(5, 5), kNoTarget);
  open_session({target(10, 10, 100, 100)});
  // The tree is there to be found, so the zero count below shows that the window test comes first.
  // The target spans 10 to 110 on both axes: 110.5 is past its right edge and 9.9 above its top.
  desktop_.accessibility->set_window(kWindow, element({10, 10, 110, 110}));
  EXPECT_EQ(chain_at(110.5, 50), kNoTarget);
  EXPECT_EQ(chain_at(50, 9.9), kNoTarget);
  EXPECT_EQ(desktop_.accessibility->trees_opened(), 0u);
  EXPECT_TRUE(chain_lines().empty());
}

// The window test takes the right and bottom edges in; the element test leaves them out.
TEST_F(SnapTargets, WindowEdgesAreInclusiveAndElementEdgesHalfOpen) {
  open_session({target(0, 0, 100, 100)});
  desktop_.accessibility->set_window(kWindow, element({0, 0, 100, 100}, {element({40, 40, 100, 100})}));
  const std::string root = R"({"x":0.0,"y":0.0,"width":100.0,"height":100.0})";
  const std::string child = R"({"x":40.0,"y":40.0,"width":60.0,"height":60.0})";
  // The window reaches to 100 inclusive and is hit. The child's edge at 100 is already outside, so
  // the walk ends at the root, and a root alone counts as no controls.
  EXPECT_EQ(chain_at(100, 100),
            R"({"levels":[)" + root + R"(],"controls":false,"elevated":false,"reason":"noControls"})");
  // 99.5 rounds to the physical pixel 100, outside the child.
  EXPECT_EQ(chain_at(99.5, 50),
            R"({"levels":[)" + root + R"(],"controls":false,"elevated":false,"reason":"noControls"})");
  // 99.4 rounds down to pixel 99, the last one inside the child.
  EXPECT_EQ(chain_at(99.4, 99.4),
            R"({"levels":[)" + child + "," + root + R"(],"controls":true,"elevated":false,"reason":"complete"})");
}

TEST_F(SnapTargets, TheWalkUsesTheOverlayScaleAndTheMonitorOrigin) {
  // A monitor at logical (960, 0) with scale 2: stage (10, 20) is the physical point (1940, 40).
  open_session({target(0, 0, 400, 300)}, MonitorRect{960, 0, 960, 540});
  // The scale comes from the overlay target, not from the session's monitor rectangle.
  app_.data.capture.overlay_target.set(OverlayTarget{960, 0, 960, 540, 2});
  FakeElement button = element({1936, 36, 1946, 46});  // 5 x 5 units: found, then left out by shaping
  desktop_.accessibility->set_window(
      kWindow, element({1900, 0, 2800, 600}, {element({1920, 20, 2020, 120}, {button}), element({1950, 0, 2000, 50})}));
  // The middle element: 1920 to 2020 halves to 960 to 1010, less the origin 960 gives 0 to 50. The
  // root's left edge, 1900, comes to -10 and is cut to 0, while its right edge, 2800, comes to
  // 440. The sibling starting at 1950 lies right of the point and is passed over.
  EXPECT_EQ(chain_at(10, 20), R"({"levels":[{"x":0.0,"y":10.0,"width":50.0,"height":50.0},)"
                              R"({"x":0.0,"y":0.0,"width":440.0,"height":300.0}],)"
                              R"("controls":true,"elevated":false,"reason":"complete"})");
  const auto query = desktop_.accessibility->last_query();
  ASSERT_TRUE(query);
  EXPECT_EQ(query->window, kWindow);
  EXPECT_EQ(query->process_id, kPid);
  // The target in physical pixels, origin added before scaling: (0 + 960) * 2 = 1920 and (400 +
  // 960) * 2 = 2720.
  EXPECT_EQ(query->frame, (ElementBounds{1920, 0, 2720, 600}));
  EXPECT_EQ(chain_lines().size(), 1u);
  // "raw" counts the root, the middle element and the button; "levels" counts what shaping kept.
  EXPECT_NE(chain_lines()[0].find(R"("pid":4242,"raw":3,"levels":2,"reason":"complete","elevated":false})"),
            std::string::npos)
      << chain_lines()[0];
}

TEST_F(SnapTargets, OnlyControlElementsOfTheWindowsProcessAreFollowedAndTheLastHitWins) {
  open_session({target(0, 0, 500, 500)});
  FakeElement layout = element({0, 0, 200, 200});
  layout.control = false;
  FakeElement foreign = element({0, 0, 300, 300});
  foreign.process_id = kPid + 1;
  FakeElement unreadable = element({0, 0, 400, 400});
  unreadable.bounds.reset();
  // Left equals right, so with half-open edges it holds no point, not even x = 50. The other three
  // would hold (50, 50) by their size and are passed over for one reason each: not a control,
  // another process, no bounds.
  FakeElement empty = element({50, 50, 50, 400});
  desktop_.accessibility->set_window(kWindow, element({0, 0, 500, 500}, {layout, foreign, unreadable, empty}));
  EXPECT_EQ(chain_at(50, 50), R"({"levels":[{"x":0.0,"y":0.0,"width":500.0,"height":500.0}],)"
                              R"("controls":false,"elevated":false,"reason":"noControls"})");

  // The first two both hold (50, 50) and the later one, 60 wide, is followed. The third misses the
  // point, so what counts is the last hit, not the last child.
  const std::vector<FakeElement> overlapping = {element({0, 0, 100, 100}), element({0, 0, 60, 60}),
                                                element({300, 0, 400, 90})};
  desktop_.accessibility->set_window(kWindow, element({0, 0, 500, 500}, overlapping));
  EXPECT_NE(chain_at(50, 50).find(R"("levels":[{"x":0.0,"y":0.0,"width":60.0,"height":60.0},)"), std::string::npos);
}

TEST_F(SnapTargets, OnlyTheFirst300ChildrenAreExamined) {
  open_session({target(0, 0, 1000, 1000)});
  // Index 299 is the 300th child and still examined; index 300 is the 301st and is not. The
  // fillers at 900 to 950 never hold (10, 10).
  for (std::size_t hit_at : {299u, 300u}) {
    std::vector<FakeElement> children(301, element({900, 900, 950, 950}));
    children[hit_at] = element({0, 0, 100, 100});
    desktop_.accessibility->set_window(kWindow, element({0, 0, 1000, 1000}, children));
    const std::string reason = hit_at < 300 ? "complete" : "noControls";
    EXPECT_NE(chain_at(10, 10).find(R"("reason":")" + reason + '"'), std::string::npos) << hit_at;
  }
}

TEST_F(SnapTargets, TheWalkStopsAfter24Descents) {
  open_session({target(0, 0, 1000, 1000)});
  // 30 elements, each 10 pixels inside the one around it.
  FakeElement chain = element({300, 300, 700, 700});
  // Built from the inside out, so i = 0 ends up as the root. After 24 descents the walk stands on
  // i = 24, from 240 to 760: the 520 wide level expected first. With the root that makes 25 raw
  // levels.
  for (int i = 29; i >= 0; --i) chain = element({10 * i, 10 * i, 1000 - 10 * i, 1000 - 10 * i}, {chain});
  desktop_.accessibility->set_window(kWindow, chain);
  const std::string reply = chain_at(500, 500);
  EXPECT_NE(reply.find(R"("controls":true,"elevated":false,"reason":"depth"})"), std::string::npos) << reply;
  EXPECT_NE(reply.find(R"("levels":[{"x":240.0,"y":240.0,"width":520.0,"height":520.0},)"), std::string::npos);
  ASSERT_EQ(chain_lines().size(), 1u);
  EXPECT_NE(chain_lines()[0].find(R"("raw":25,"levels":25,"reason":"depth")"), std::string::npos);
}

TEST_F(SnapTargets, ServiceFailuresEndTheWalkAsATimeoutWithWhatArrived) {
  open_session({target(0, 0, 500, 500)});
  FakeElement gone = element({0, 0, 100, 100});
  gone.read_fails = true;
  FakeElement childless = element({0, 0, 100, 100});
  childless.children_unreadable = true;
  FakeElement other_process = element({0, 0, 500, 500}, {element({0, 0, 100, 100})});
  other_process.process_id = kPid + 1;
  // "raw" tells how far each walk came. A root of another process is refused before it counts,
  // giving 0. A child whose read fails was already found, so it counts beside the root, yet the
  // walk ends as a timeout. Unreadable children are taken as no children, so that walk is
  // complete.
  struct Case {
    const char* name;
    std::optional<FakeElement> window;
    std::string reason;
    std::size_t raw;
  } cases[] = {
      {"no tree for the window", std::nullopt, "timeout", 0},
      {"the window's element belongs to another process", other_process, "timeout", 0},
      {"a child cannot be read", element({0, 0, 500, 500}, {gone}), "timeout", 2},
      {"a child's children cannot be read", element({0, 0, 500, 500}, {childless}), "complete", 2},
  };
  for (const Case& c : cases) {
    // The first case sets no tree and must stay first, because a tree set by one case remains
    // until the next replaces it.
    if (c.window) desktop_.accessibility->set_window(kWindow, *c.window);
    // Counted afresh for each case: every query here must add exactly one line.
    const std::size_t before = chain_lines().size();
    const std::string reply = chain_at(50, 50);
    EXPECT_NE(reply.find(R"("reason":")" + c.reason + '"'), std::string::npos) << c.name << ": " << reply;
    ASSERT_EQ(chain_lines().size(), before + 1) << c.name;
    EXPECT_NE(chain_lines().back().find(R"("raw":)" + std::to_string(c.raw) + ","), std::string::npos) << c.name;
  }
}

TEST_F(SnapTargets, AWindowWithoutAProcessIdHasNoControlsAndIsNotWalked) {
  // The last argument is the process id, 0 for a window whose process is unknown. The window is
  // hit, so the answer is "noControls" and not kNoTarget, though a tree with a matching child is
  // waiting.
  open_session({target(0, 0, 500, 500, 0)});
  desktop_.accessibility->set_window(kWindow, element({0, 0, 500, 500}, {element({0, 0, 100, 100})}));
  EXPECT_EQ(chain_at(50, 50), R"({"levels":[],"controls":false,"elevated":false,"reason":"noControls"})");
  EXPECT_EQ(desktop_.accessibility->trees_opened(), 0u);
}

TEST_F(SnapTargets, AProcessThatDeniesAccessIsElevatedNextToTheLevelsFound) {
  open_session({target(0, 0, 500, 500)});
  desktop_.accessibility->set_window(kWindow, element({0, 0, 500, 500}, {element({0, 0, 100, 100})}));
  // The denial concerns the process while its elements stay readable, so the flag must not cost
  // the answer any levels.
  desktop_.accessibility->deny_process(kPid);
  EXPECT_EQ(chain_at(50, 50), R"({"levels":[{"x":0.0,"y":0.0,"width":100.0,"height":100.0},)"
                              R"({"x":0.0,"y":0.0,"width":500.0,"height":500.0}],)"
                              R"("controls":true,"elevated":true,"reason":"complete"})");
  EXPECT_NE(chain_lines().back().find(R"("elevated":true})"), std::string::npos);
}

// A provider that hangs: the query answers "timeout" with the levels that arrived within the budget,
// and while the stuck walker lives, later queries answer at once without starting another.
TEST_F(SnapTargets, AHungProviderTimesOutAndKeepsLaterQueriesFromStartingWalkers) {
  open_session({target(0, 0, 500, 500)});
  // The inner element, 20 to 30, also holds the point but lies behind the hang, so it must not
  // appear. The stuck element itself, 40 wide, was reported before its provider stopped and is the
  // innermost level of the answer.
  FakeElement stuck = element({10, 10, 50, 50}, {element({20, 20, 30, 30})});
  stuck.slow = true;
  desktop_.accessibility->set_window(kWindow, element({0, 0, 500, 500}, {element({0, 0, 200, 200}, {stuck})}));

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(chain_at(25, 25), R"({"levels":[{"x":10.0,"y":10.0,"width":40.0,"height":40.0},)"
                              R"({"x":0.0,"y":0.0,"width":200.0,"height":200.0},)"
                              R"({"x":0.0,"y":0.0,"width":500.0,"height":500.0}],)"
                              R"("controls":true,"elevated":false,"reason":"timeout"})");
  // The query may not give up early: it waits out the whole budget for more levels.
  EXPECT_GE(std::chrono::steady_clock::now() - started, kBudget);
  ASSERT_EQ(desktop_.accessibility->slow_waiting(), 1u);

  // These answers carry no levels, not even those found a moment ago, and "controls":true, since
  // nothing was learned about the window.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(chain_at(25, 25), R"({"levels":[],"controls":true,"elevated":false,"reason":"timeout"})");
  }
  EXPECT_EQ(desktop_.accessibility->trees_opened(), 1u);

  // Once let go, the walker finds nobody listening at its next report and ends; then a query walks.
  desktop_.accessibility->release_slow();
  // The walker needs a moment to end after its release. Queries sent meanwhile still answer
  // "timeout" and open no tree, so however often this repeats, the count below is exactly 2.
  ASSERT_TRUE(wait_until([&] { return chain_at(25, 25).find(R"("reason":"complete")") != std::string::npos; }));
  EXPECT_EQ(desktop_.accessibility->trees_opened(), 2u);
}

TEST(WindowLister, ListsTheDesktopsWindowsAsCandidatesAndNoneWithoutAList) {
  platform::fake::FakeWindowList windows;
  // Each row is handle, process id, left, top, right, bottom. The first window starts at -10, and
  // the lister must pass that on uncut.
  windows.set_windows({{9, 31, -10, 20, 650, 420}, {8, 0, 0, 0, 1920, 1080}});
  const std::vector<WindowCandidate> listed = make_window_lister(&windows)();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].handle, 9u);
  EXPECT_EQ(listed[0].process_id, 31u);
  EXPECT_EQ((std::vector<double>{listed[0].left, listed[0].top, listed[0].right, listed[0].bottom}),
            (std::vector<double>{-10, 20, 650, 420}));
  EXPECT_EQ(listed[1].handle, 8u);
  // With no window list the lister can still be called and returns nothing.
  EXPECT_TRUE(make_window_lister(nullptr)().empty());
}

// ---- shaping ----

TEST(ShapeLevels, DropsCutsAndNestsLevels) {
  // Reaches from (100, 50) to (900, 650) in desktop units; shaping subtracts the origin, so (110,
  // 60) becomes stage (10, 10).
  const MonitorRect monitor{100, 50, 800, 600};
  const double inf = std::numeric_limits<double>::infinity();
  // Each level is cut to the monitor and then to its parent. In "1 unit apart" the parent covers
  // 11 to 31 on the stage and the child 10 to 30, so the child keeps 11 to 30, 19 wide. The size
  // limit holds after cutting: 95 to 107 leaves 7 units on the monitor and is dropped. Near
  // duplicates are judged by position and size, not by far edges: the right edges there, 130 and
  // 131.4, differ by more than 1, yet the inner level alone stays.
  struct Case {
    const char* name;
    std::vector<LogicalRect> levels;  // desktop units, innermost first
    std::vector<StageRect> shaped;    // stage units, innermost first
  } cases[] = {
      {"moved to the stage", {{110, 60, 20, 30}, {100, 50, 400, 300}}, {{10, 10, 20, 30}, {0, 0, 400, 300}}},
      {"smaller than 8 on a side", {{110, 60, 7.9, 30}, {110, 60, 30, 7}, {100, 50, 400, 300}}, {{0, 0, 400, 300}}},
      {"not finite", {{110, 60, inf, 30}, {std::nan(""), 0, 10, 10}, {100, 50, 400, 300}}, {{0, 0, 400, 300}}},
      {"within 1 unit on all sides", {{110, 60, 20, 30}, {110.9, 59.1, 20.5, 30.9}, {100, 50, 400, 300}},
       {{10, 10, 20, 30}, {0, 0, 400, 300}}},
      {"1 unit apart is not a duplicate", {{110, 60, 20, 30}, {111, 60, 20, 30}},
       {{11, 10, 19, 30}, {11, 10, 20, 30}}},
      {"cut to the monitor's top left", {{60, 20, 100, 100}}, {{0, 0, 60, 70}}},
      {"cut to the monitor's bottom right", {{850, 600, 100, 100}}, {{750, 550, 50, 50}}},
      {"less than 8 left on the monitor", {{95, 60, 12, 30}, {100, 50, 400, 300}}, {{0, 0, 400, 300}}},
      {"sticking out of the parent", {{150, 100, 100, 100}, {100, 50, 120, 120}}, {{50, 50, 70, 70}, {0, 0, 120, 120}}},
      {"outside the parent", {{400, 400, 50, 50}, {100, 50, 120, 120}}, {{0, 0, 120, 120}}},
      {"equal to the parent once cut", {{100, 50, 900, 900}, {100, 50, 120, 120}}, {{0, 0, 120, 120}}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(shape_levels(c.levels, monitor), c.shaped) << c.name;
}

TEST(WriteRects, WritesNumbersAsTheJsonWriterDoes) {
  EXPECT_EQ(write_rects({}), "[]");
  // Whole numbers keep a ".0" and large ones take an exponent with its sign, the same text the
  // tests above compare against.
  EXPECT_EQ(write_rects({{1.25, -2, 3, 1e21}}), R"([{"x":1.25,"y":-2.0,"width":3.0,"height":1e+21}])");
}

}  // namespace
}  // namespace tovenix::capture
