// The pointer's movements as a watch hears them, the same for the fake and the X11 backend. On a
// desktop (scripts/desktop) another X client moves the pointer through XTEST, as a hand would.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/fake/fake_pointer_motion.h"
#include "platform/linux/x11_pointer_motion.h"
#include "support/test_env.h"
#include "x11_desktop.h"

namespace tovenix::platform {
namespace {

using namespace std::chrono_literals;

struct FakeBackend {
  static constexpr const char* kName = "Fake";
  static bool available() { return true; }
  fake::FakeDisplay display;
  fake::FakePointerMotion motion{display};
  PointerMotion& service() { return motion; }
  void move_pointer(ScreenPoint at) { display.set_pointer(at); }
};

struct X11Backend {
  static constexpr const char* kName = "X11";
  static bool available() { return testing::have_display(); }
  std::unique_ptr<PointerMotion> motion = linux::make_pointer_motion();
  testing::OtherClient other;
  PointerMotion& service() { return *motion; }
  void move_pointer(ScreenPoint at) {
    XTestFakeMotionEvent(other.display(), -1, at.x, at.y, CurrentTime);
    XSync(other.display(), False);
  }
};

struct BackendNames {
  template <class T>
  static std::string GetName(int) {
    return T::kName;
  }
};

// The places a watch was told, read from its own thread.
struct SeenPlaces {
  std::mutex mutex;
  std::vector<ScreenPoint> places;
  void add(ScreenPoint at) {
    std::lock_guard lock(mutex);
    places.push_back(at);
  }
  std::vector<ScreenPoint> now() {
    std::lock_guard lock(mutex);
    return places;
  }
  // Waits until the last place told is `want`; what was told by then.
  std::vector<ScreenPoint> wait_for_last(ScreenPoint want) {
    const auto give_up = std::chrono::steady_clock::now() + 3s;
    for (;;) {
      std::vector<ScreenPoint> seen = now();
      if ((!seen.empty() && seen.back() == want) || std::chrono::steady_clock::now() >= give_up) return seen;
      std::this_thread::sleep_for(2ms);
    }
  }
};

template <class Backend>
class PointerMotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Backend::available()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
    backend_ = std::make_unique<Backend>();
  }
  std::unique_ptr<Backend> backend_;
};

using Backends = ::testing::Types<FakeBackend, X11Backend>;
TYPED_TEST_SUITE(PointerMotionTest, Backends, BackendNames);

// A new watch hears where the pointer is, then where each movement took it; while the pointer rests
// it hears nothing, and once the watch has ended nothing more.
TYPED_TEST(PointerMotionTest, AWatchHearsWhereThePointerIsAndWhereItMovesUntilItEnds) {
  this->backend_->move_pointer({200, 150});
  auto seen = std::make_shared<SeenPlaces>();
  auto watch = this->backend_->service().watch_pointer([seen](ScreenPoint at) { seen->add(at); });
  ASSERT_TRUE(watch.has_value()) << watch.error();
  EXPECT_EQ(seen->wait_for_last({200, 150}), (std::vector<ScreenPoint>{{200, 150}})) << "where the pointer is at the start";

  for (const ScreenPoint at : {ScreenPoint{640, 480}, ScreenPoint{10, 700}, ScreenPoint{1000, 20}}) {
    this->backend_->move_pointer(at);
    EXPECT_EQ(seen->wait_for_last(at).back(), at);
  }
  const std::size_t told = seen->now().size();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(seen->now().size(), told) << "nothing is told while the pointer rests";

  watch->reset();
  this->backend_->move_pointer({300, 300});
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(seen->now().size(), told) << "nothing is told after the watch ended";
}

// Two watches at once each hear the movements; ending one leaves the other, and a watch started
// after every other ended hears again.
TYPED_TEST(PointerMotionTest, WatchesComeAndGoIndependently) {
  this->backend_->move_pointer({50, 50});
  auto first = std::make_shared<SeenPlaces>();
  auto second = std::make_shared<SeenPlaces>();
  auto a = this->backend_->service().watch_pointer([first](ScreenPoint at) { first->add(at); });
  auto b = this->backend_->service().watch_pointer([second](ScreenPoint at) { second->add(at); });
  ASSERT_TRUE(a.has_value() && b.has_value());
  this->backend_->move_pointer({400, 300});
  EXPECT_EQ(first->wait_for_last({400, 300}).back(), (ScreenPoint{400, 300}));
  EXPECT_EQ(second->wait_for_last({400, 300}).back(), (ScreenPoint{400, 300}));
  a->reset();
  this->backend_->move_pointer({420, 310});
  EXPECT_EQ(second->wait_for_last({420, 310}).back(), (ScreenPoint{420, 310}));
  EXPECT_EQ(first->now().back(), (ScreenPoint{400, 300}));
  b->reset();

  auto third = std::make_shared<SeenPlaces>();
  auto c = this->backend_->service().watch_pointer([third](ScreenPoint at) { third->add(at); });
  ASSERT_TRUE(c.has_value());
  this->backend_->move_pointer({500, 100});
  EXPECT_EQ(third->wait_for_last({500, 100}).back(), (ScreenPoint{500, 100}));
}

// A hand's sweep reports hundreds of movements a second; they are told together, each report ending
// where the pointer was then, the last where the sweep ended.
TEST(X11PointerMotion, ASweepIsToldInFewReportsEndingWhereThePointerStopped) {
  if (!testing::have_display()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
  X11Backend backend;
  backend.move_pointer({100, 100});
  auto seen = std::make_shared<SeenPlaces>();
  auto watch = backend.service().watch_pointer([seen](ScreenPoint at) { seen->add(at); });
  ASSERT_TRUE(watch.has_value()) << watch.error();
  ASSERT_EQ(seen->wait_for_last({100, 100}).size(), 1u);
  constexpr int kSteps = 300;
  for (int i = 1; i <= kSteps; ++i) XTestFakeMotionEvent(backend.other.display(), -1, 100 + i, 100 + i / 2, CurrentTime);
  XSync(backend.other.display(), False);
  const std::vector<ScreenPoint> told = seen->wait_for_last({100 + kSteps, 100 + kSteps / 2});
  ASSERT_EQ(told.back(), (ScreenPoint{100 + kSteps, 100 + kSteps / 2}));
  EXPECT_LT(told.size(), std::size_t{kSteps / 2}) << "movements are told together";
}

TEST(X11PointerMotion, WithoutADisplayNoWatchStarts) {
  tovenix::testing::ScopedEnv env;
  env.set("DISPLAY", ":31999");  // no server listens there
  auto motion = linux::make_pointer_motion();
  EXPECT_FALSE(motion->watch_pointer([](ScreenPoint) {}).has_value());
  EXPECT_FALSE(motion->watch_pointer([](ScreenPoint) {}).has_value()) << "and none later";
}

}  // namespace
}  // namespace tovenix::platform
