// The modifier keys as the program reads them, the same for the fake and the X11 backend. On a
// desktop (scripts/desktop) another X client holds the keys down through XTEST, as fingers would.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>
#include <thread>

#include "platform/fake/fake_input.h"
#include "platform/linux/x11_input.h"
#include "support/test_env.h"
#include "x11_desktop.h"

namespace tovenix::platform {
namespace {

using namespace std::chrono_literals;

struct FakeBackend {
  static constexpr const char* kName = "Fake";
  static bool available() { return true; }
  fake::FakeInput input;
  Input& service() { return input; }
  void hold(ModifierState keys) { input.set_modifiers(keys); }
  // The wheel buttons the window at `at` would have been sent, as the X server numbers them.
  std::uint64_t target = 0;
  void open_wheel_target(ScreenPoint) { target = 41; }
  std::vector<int> wheel_buttons() {
    std::vector<int> buttons;
    for (const auto& turn : input.wheel_turns()) {
      if (turn.window != target) continue;
      for (int i = 0; i < std::abs(turn.vertical); ++i) buttons.push_back(turn.vertical > 0 ? 4 : 5);
      for (int i = 0; i < std::abs(turn.horizontal); ++i) buttons.push_back(turn.horizontal > 0 ? 6 : 7);
    }
    return buttons;
  }
  void hold_left_button(bool down) { input.set_left_button(down); }
  // The user's input anywhere on the desktop, as the watch sees it.
  void press_key(RawInput key = RawInput::Key) { input.play(key); }
  void move_pointer(ScreenPoint) {}
  void press_button(int button) {
    input.play(button == 1 ? RawInput::LeftPress : button >= 4 && button <= 7 ? RawInput::Wheel : RawInput::OtherPress);
  }
};

struct X11Backend {
  static constexpr const char* kName = "X11";
  static bool available() { return testing::have_display(); }
  Platform platform;
  std::unique_ptr<Input> input = linux::make_input(platform);
  testing::OtherClient other;
  ModifierState held;

  Window target = 0;

  ~X11Backend() {
    hold({});
    hold_left_button(false);
    if (target) XDestroyWindow(other.display(), target);
    if (cover) XDestroyWindow(other.display(), cover);
  }
  bool left_held = false;
  void hold_left_button(bool down) {
    if (down == left_held) return;
    XTestFakeButtonEvent(other.display(), 1, down, CurrentTime);
    XSync(other.display(), False);
    left_held = down;
  }
  Input& service() { return *input; }
  void press_key(RawInput key = RawInput::Key) {
    const KeySym sym = key == RawInput::EnterKey ? XK_Return : key == RawInput::EscapeKey ? XK_Escape : XK_a;
    const KeyCode code = XKeysymToKeycode(other.display(), sym);
    XTestFakeKeyEvent(other.display(), code, True, CurrentTime);
    XTestFakeKeyEvent(other.display(), code, False, CurrentTime);
    XSync(other.display(), False);
  }
  void move_pointer(ScreenPoint at) {
    XTestFakeMotionEvent(other.display(), -1, at.x, at.y, CurrentTime);
    XSync(other.display(), False);
  }
  void press_button(int button) {
    XTestFakeButtonEvent(other.display(), button, True, CurrentTime);
    XTestFakeButtonEvent(other.display(), button, False, CurrentTime);
    XSync(other.display(), False);
  }
  // A square window of another program round `at`, placed by itself (no window manager moves it), that
  // listens to button presses; mapped once this returns.
  Window open_window(ScreenPoint at, int half, unsigned int window_class) {
    ::Display* d = other.display();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = ButtonPressMask | StructureNotifyMask;
    const Window window = XCreateWindow(d, DefaultRootWindow(d), at.x - half, at.y - half, 2 * half, 2 * half, 0,
                                        CopyFromParent, window_class, CopyFromParent, CWOverrideRedirect | CWEventMask,
                                        &attributes);
    XMapRaised(d, window);
    XEvent event;
    XWindowEvent(d, window, StructureNotifyMask, &event);
    while (event.type != MapNotify) XWindowEvent(d, window, StructureNotifyMask, &event);
    XSync(d, False);
    return window;
  }
  // The window the wheel is turned for.
  void open_wheel_target(ScreenPoint at) { target = open_window(at, 40, InputOutput); }
  std::vector<int> wheel_buttons() { return buttons_on(target, 5, 2s); }
  // The buttons a window of the other program was sent, waiting up to `patience` for `count` of them.
  std::vector<int> buttons_on(Window window, std::size_t count, std::chrono::milliseconds patience) {
    std::vector<int> buttons;
    ::Display* d = other.display();
    const auto give_up = std::chrono::steady_clock::now() + patience;
    XSync(d, False);
    while (std::chrono::steady_clock::now() < give_up) {
      XEvent event;
      while (XCheckWindowEvent(d, window, ButtonPressMask, &event)) buttons.push_back(static_cast<int>(event.xbutton.button));
      if (buttons.size() >= count) break;
      std::this_thread::sleep_for(10ms);
    }
    return buttons;
  }
  // Another window of the other program over the point, above the target: it takes the pointer there
  // until it lets input through.
  Window open_cover(ScreenPoint at) { return cover = open_window(at, 60, InputOnly); }
  // The cover stops taking the pointer, as a window manager's frame does some time after the window
  // it holds has let input through.
  void let_through(Window window) {
    XUnmapWindow(other.display(), window);
    XSync(other.display(), False);
  }
  Window cover = 0;
  // Presses the keys newly asked for and lets go of the others.
  void hold(ModifierState keys) {
    press(XK_Shift_L, held.shift, keys.shift);
    press(XK_Control_L, held.control, keys.control);
    press(XK_Alt_L, held.alt, keys.alt);
    XSync(other.display(), False);
    held = keys;
  }
  void press(KeySym key, bool was_down, bool down) {
    if (was_down == down) return;
    XTestFakeKeyEvent(other.display(), XKeysymToKeycode(other.display(), key), down, CurrentTime);
  }
};

struct BackendNames {
  template <class T>
  static std::string GetName(int) {
    return T::kName;
  }
};

template <class Backend>
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Backend::available()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
    backend_ = std::make_unique<Backend>();
  }
  // The server applies a key event before it answers the sender's sync, so the state is read at once;
  // the short wait only keeps a slow server from failing the test.
  std::optional<ModifierState> settled(Input& input, ModifierState want) {
    const auto give_up = std::chrono::steady_clock::now() + 2s;
    std::optional<ModifierState> state = input.modifier_state();
    while (state != want && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(5ms);
      state = input.modifier_state();
    }
    return state;
  }
  std::unique_ptr<Backend> backend_;
};

using Backends = ::testing::Types<FakeBackend, X11Backend>;
TYPED_TEST_SUITE(InputTest, Backends, BackendNames);

TYPED_TEST(InputTest, EachHeldModifierIsReportedAndNoOther) {
  const ModifierState cases[] = {
      {},
      {.shift = true},
      {.control = true},
      {.alt = true},
      {.shift = true, .alt = true},
      {.shift = true, .control = true, .alt = true},
      {},
  };
  for (const ModifierState& keys : cases) {
    this->backend_->hold(keys);
    EXPECT_EQ(this->settled(this->backend_->service(), keys), keys)
        << "shift " << keys.shift << " control " << keys.control << " alt " << keys.alt;
  }
}

TYPED_TEST(InputTest, TheStateIsReadFromAnyThread) {
  this->backend_->hold({.control = true});
  ASSERT_EQ(this->settled(this->backend_->service(), {.control = true}), (ModifierState{.control = true}));
  std::vector<std::future<std::optional<ModifierState>>> readers;
  for (int i = 0; i < 4; ++i) {
    readers.push_back(std::async(std::launch::async, [&] { return this->backend_->service().modifier_state(); }));
  }
  for (auto& reader : readers) EXPECT_EQ(reader.get(), (ModifierState{.control = true}));
}

// Three notches down and two to the left over another program's window reach that window as wheel
// buttons, in that order; counts beyond 32 are cut.
TYPED_TEST(InputTest, TurnedWheelReachesTheWindowUnderThePoint) {
  const ScreenPoint at{340, 260};
  this->backend_->open_wheel_target(at);
  ASSERT_TRUE(this->backend_->service().turn_wheel(this->backend_->target, at, -3, 2).has_value());
  EXPECT_EQ(this->backend_->wheel_buttons(), (std::vector<int>{5, 5, 5, 6, 6}));
}

// A window over the point that lets input through only a little later (a window manager reshapes the
// frame of a window that has just let input through when it gets to it): the notches wait for the
// window meant to take them and reach it, none the window above.
TEST(X11Input, TheWheelWaitsForItsWindowToTakeThePoint) {
  if (!X11Backend::available()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
  X11Backend backend;
  const ScreenPoint at{340, 260};
  backend.open_wheel_target(at);
  const Window cover = backend.open_cover(at);
  auto turned = std::async(std::launch::async, [&] { return backend.service().turn_wheel(backend.target, at, -3, 2); });
  std::this_thread::sleep_for(150ms);
  backend.let_through(cover);
  ASSERT_TRUE(turned.get().has_value());
  EXPECT_EQ(backend.wheel_buttons(), (std::vector<int>{5, 5, 5, 6, 6}));
  EXPECT_EQ(backend.buttons_on(cover, 1, 200ms), std::vector<int>{});
}

// A window that never takes the point: the turn fails and no window gets a notch; the pointer is back
// where it was.
TEST(X11Input, NoNotchIsTurnedWhenItsWindowNeverTakesThePoint) {
  if (!X11Backend::available()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
  X11Backend backend;
  const ScreenPoint at{340, 260}, rest{700, 500};
  backend.open_wheel_target(at);
  const Window cover = backend.open_cover(at);
  backend.move_pointer(rest);
  EXPECT_FALSE(backend.service().turn_wheel(backend.target, at, -3, 2).has_value());
  EXPECT_EQ(backend.buttons_on(backend.target, 1, 200ms), std::vector<int>{});
  EXPECT_EQ(backend.buttons_on(cover, 1, 200ms), std::vector<int>{});
  Window root = 0, child = 0;
  int x = 0, y = 0, window_x = 0, window_y = 0;
  unsigned int mask = 0;
  XQueryPointer(backend.other.display(), backend.other.root(), &root, &child, &x, &y, &window_x, &window_y, &mask);
  EXPECT_EQ((ScreenPoint{x, y}), rest);
}

TEST(FakeInput, WheelCountsAreCut) {
  fake::FakeInput input;
  ASSERT_TRUE(input.turn_wheel(5, {1, 2}, 100, -40).has_value());
  EXPECT_EQ(input.wheel_turns().at(0), (fake::FakeInput::WheelTurn{{1, 2}, 32, -32, 5}));
}

TYPED_TEST(InputTest, TheLeftButtonIsReportedWhileHeld) {
  Input& input = this->backend_->service();
  for (bool down : {true, false, true, false}) {
    this->backend_->hold_left_button(down);
    const auto give_up = std::chrono::steady_clock::now() + 2s;
    std::optional<bool> read = input.left_button_down();
    while (read != down && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(5ms);
      read = input.left_button_down();
    }
    EXPECT_EQ(read, down);
  }
}

// What the watch saw, in order, read from its own thread.
struct SeenInput {
  std::mutex mutex;
  std::vector<RawInput> kinds;
  void add(RawInput kind) {
    std::lock_guard lock(mutex);
    kinds.push_back(kind);
  }
  std::vector<RawInput> wait_for(std::size_t count) {
    const auto give_up = std::chrono::steady_clock::now() + 3s;
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (kinds.size() >= count || std::chrono::steady_clock::now() >= give_up) return kinds;
      }
      std::this_thread::sleep_for(5ms);
    }
  }
};

// Another program's key, wheel and buttons reach the watch, whichever window gets them; once the
// watch is destroyed nothing more is reported, and destroying it does not wait for further input.
TYPED_TEST(InputTest, TheWatchSeesTheUsersInputUntilItEnds) {
  // The buttons land on a window of the other program: on the bare desktop the window manager would
  // act on them (a menu that keeps the pointer, a switch of desktops on the wheel).
  const ScreenPoint at{340, 260};
  this->backend_->open_wheel_target(at);
  this->backend_->move_pointer(at);
  auto seen = std::make_shared<SeenInput>();
  auto watch = this->backend_->service().watch_input([seen](RawInput kind) { seen->add(kind); }, 2s);
  ASSERT_TRUE(watch.has_value()) << watch.error();
  this->backend_->press_key();
  this->backend_->press_key(RawInput::EnterKey);
  this->backend_->press_key(RawInput::EscapeKey);
  this->backend_->press_button(5);
  this->backend_->press_button(1);
  this->backend_->press_button(3);
  EXPECT_EQ(seen->wait_for(6), (std::vector<RawInput>{RawInput::Key, RawInput::EnterKey, RawInput::EscapeKey, RawInput::Wheel,
                                                      RawInput::LeftPress, RawInput::OtherPress}));
  const auto before = std::chrono::steady_clock::now();
  watch->reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  this->backend_->press_key();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(seen->wait_for(0).size(), 6u);
}

TEST(X11Input, WithoutADisplayTheStateIsUnknown) {
  tovenix::testing::ScopedEnv env;
  env.set("DISPLAY", ":31999");  // no server listens there
  Platform platform;
  auto input = linux::make_input(platform);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->modifier_state(), std::nullopt);
  EXPECT_FALSE(input->turn_wheel(1, {10, 10}, -1, 0).has_value());
  EXPECT_EQ(input->left_button_down(), std::nullopt);
  EXPECT_FALSE(input->watch_input([](RawInput) {}, 500ms).has_value());
}

}  // namespace
}  // namespace tovenix::platform
