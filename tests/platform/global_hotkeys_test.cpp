// The global hot keys' behaviour, the same for the in-memory keys and the X11 backend (which needs a
// display: run under scripts/desktop).

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/fake_hotkeys.h"
#include "platform/linux/x11_hotkeys.h"
#include "x11_desktop.h"

namespace tovenix::platform {
namespace {

using namespace std::chrono_literals;

KeyCombination keys(std::string_view text) { return *parse_key_combination(text); }

// ---- the shared parser ----

TEST(KeyCombination, ReadsModifiersAndOneKeyInAnyCase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Alt+1", "Alt+1"},
      {"alt + w", "Alt+W"},
      {"Ctrl+Alt+F4", "Ctrl+Alt+F4"},
      {"control+OPTION+f12", "Ctrl+Alt+F12"},
      {"Shift+Win+PrtSc", "Shift+Super+PrintScreen"},
      {"CmdOrCtrl+Esc", "Ctrl+Escape"},
      {"Meta+Numpad7", "Super+Num7"},
      {"F24", "F24"},
      {"Ctrl+-", "Ctrl+Minus"},
      {"Ctrl+Page_Up", ""},
      {"Alt+", ""},
      {"+A", ""},
      {"Alt+A+B", ""},
      {"Ctrl+Shift", ""},
      {"F25", ""},
      {"F0", ""},
      {"F01", ""},
      {"", ""},
  };
  for (const auto& [text, formatted] : cases) {
    const auto combination = parse_key_combination(text);
    EXPECT_EQ(combination ? format_key_combination(*combination) : "", formatted) << text;
  }
  EXPECT_EQ(parse_key_combination("Alt+Hyper").error(), "unknown key name: Hyper");
  EXPECT_EQ(parse_key_combination("Alt+A+B").error(), "a key combination has more than one key");
}

TEST(KeyCombination, EveryNamedKeyHasAKeySymbol) {
  for (const auto& key : key_names::kNamedKeys) EXPECT_TRUE(linux::keysym_for_key(key.name)) << key.name;
  for (const char* key : {"A", "Z", "0", "9", "F1", "F24", "Num0", "Num9"}) EXPECT_TRUE(linux::keysym_for_key(key)) << key;
  EXPECT_FALSE(linux::keysym_for_key("F25"));
}

// ---- the service ----

struct FakeKeys {
  static constexpr const char* kName = "Fake";
  static bool available() { return true; }
  fake::FakeGlobalHotkeys keys;
  GlobalHotkeys& service() { return keys; }
  void take(std::string_view text) { keys.take(text); }
  void type(std::string_view text) {
    keys.press(text);
    keys.release(text);
  }
  void type_with_num_lock(std::string_view text) { type(text); }
  bool settle(const std::function<bool()>& done) { return done(); }
  void settle_briefly() {}
};

struct X11Keys {
  static constexpr const char* kName = "X11";
  static bool available() { return testing::have_display(); }
  linux::GlibMainLoop loop;
  Platform platform;
  std::unique_ptr<GlobalHotkeys> keys = linux::make_global_hotkeys(platform);
  testing::OtherClient other;
  GlobalHotkeys& service() { return *keys; }
  void take(std::string_view text) { other.grab(text); }
  void type(std::string_view text) { other.type(text); }
  void type_with_num_lock(std::string_view text) {
    other.toggle_num_lock();
    other.type(text);
    other.toggle_num_lock();
  }
  bool settle(const std::function<bool()>& done) { return testing::run_until(loop, done); }
  void settle_briefly() { testing::run_for(loop, 200ms); }
};

struct BackendNames {
  template <class T>
  static std::string GetName(int) {
    return T::kName;
  }
};

template <class Backend>
class GlobalHotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Backend::available()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
    backend_ = std::make_unique<Backend>();
  }
  GlobalHotkeys& service() { return backend_->service(); }
  // A handler that counts presses and releases.
  HotkeyHandler counter(int& presses, int& releases) {
    return [&](KeyState state) { ++(state == KeyState::Pressed ? presses : releases); };
  }

  std::unique_ptr<Backend> backend_;
};

using Backends = ::testing::Types<FakeKeys, X11Keys>;
TYPED_TEST_SUITE(GlobalHotkeysTest, Backends, BackendNames);

TYPED_TEST(GlobalHotkeysTest, APressAndItsReleaseReachTheHandlerOnce) {
  int presses = 0, releases = 0;
  ASSERT_TRUE(this->service().register_hotkey(keys("Ctrl+Shift+F7"), this->counter(presses, releases)));
  EXPECT_TRUE(this->service().is_registered(keys("ctrl+shift+f7")));
  this->backend_->type("Ctrl+Shift+F7");
  EXPECT_TRUE(this->backend_->settle([&] { return releases == 1; }));
  EXPECT_EQ(presses, 1);
  // The same key with other modifiers is not the combination.
  this->backend_->type("Shift+F7");
  this->backend_->settle_briefly();
  EXPECT_EQ(presses, 1);
}

TYPED_TEST(GlobalHotkeysTest, LockKeysDoNotChangeTheCombination) {
  int presses = 0, releases = 0;
  ASSERT_TRUE(this->service().register_hotkey(keys("Alt+F8"), this->counter(presses, releases)));
  this->backend_->type_with_num_lock("Alt+F8");
  EXPECT_TRUE(this->backend_->settle([&] { return presses == 1; }));
}

TYPED_TEST(GlobalHotkeysTest, ACombinationAnotherProgramHoldsIsRefusedWhole) {
  this->backend_->take("Ctrl+Shift+F9");
  int presses = 0, releases = 0;
  const auto refused = this->service().register_hotkey(keys("Ctrl+Shift+F9"), this->counter(presses, releases));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Ctrl+Shift+F9 is already in use by another program");
  EXPECT_FALSE(this->service().is_registered(keys("Ctrl+Shift+F9")));
  // Nothing half-registered stays behind: another combination on the same key still works.
  ASSERT_TRUE(this->service().register_hotkey(keys("Ctrl+F9"), this->counter(presses, releases)));
  this->backend_->type("Ctrl+F9");
  EXPECT_TRUE(this->backend_->settle([&] { return presses == 1; }));
}

// The X server switches virtual terminals on Ctrl+Alt+F-keys and grants a grab of them that never sees a
// press: the registration must say so instead of succeeding.
TYPED_TEST(GlobalHotkeysTest, ACombinationTheXServerKeepsIsRefused) {
  int presses = 0, releases = 0;
  for (const char* kept : {"Ctrl+Alt+F4", "Ctrl+Alt+F1", "Ctrl+Alt+Super+F12"}) {
    const auto refused = this->service().register_hotkey(keys(kept), this->counter(presses, releases));
    ASSERT_FALSE(refused) << kept;
    EXPECT_EQ(refused.error(), format_key_combination(keys(kept)) + " is kept by the X server for itself");
    EXPECT_FALSE(this->service().is_registered(keys(kept)));
  }
  for (const char* passed : {"Ctrl+Shift+F4", "Ctrl+Alt+Shift+F4", "Ctrl+Alt+F13", "Alt+F4"}) {
    EXPECT_FALSE(kept_by_display_server(keys(passed))) << passed;
  }
}

TYPED_TEST(GlobalHotkeysTest, ACombinationIsRegisteredOnceAndReleasedOnce) {
  int presses = 0, releases = 0;
  ASSERT_TRUE(this->service().register_hotkey(keys("Alt+F10"), this->counter(presses, releases)));
  EXPECT_EQ(this->service().register_hotkey(keys("alt+f10"), this->counter(presses, releases)).error(),
            "Alt+F10 is already registered");
  ASSERT_TRUE(this->service().unregister_hotkey(keys("Alt+F10")));
  EXPECT_FALSE(this->service().is_registered(keys("Alt+F10")));
  EXPECT_EQ(this->service().unregister_hotkey(keys("Alt+F10")).error(), "Alt+F10 is not registered");
  this->backend_->type("Alt+F10");
  this->backend_->settle_briefly();
  EXPECT_EQ(presses, 0);
  // Once released it can be registered again.
  EXPECT_TRUE(this->service().register_hotkey(keys("Alt+F10"), this->counter(presses, releases)));
}

TYPED_TEST(GlobalHotkeysTest, AHandlerMayReleaseItsOwnCombination) {
  int presses = 0;
  GlobalHotkeys& service = this->service();
  ASSERT_TRUE(service.register_hotkey(keys("Alt+F11"), [&](KeyState state) {
    if (state != KeyState::Pressed) return;
    ++presses;
    (void)service.unregister_hotkey(keys("Alt+F11"));
  }));
  this->backend_->type("Alt+F11");
  EXPECT_TRUE(this->backend_->settle([&] { return presses == 1; }));
  EXPECT_FALSE(service.is_registered(keys("Alt+F11")));
}

// ---- input held from a press (X11: the press freezes the desktop's pointer and keyboard) ----

// A window of another program under the pointer, which gets every click that is not held.
class HeldInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::have_display()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
    keys_ = std::make_unique<X11Keys>();
    ::Display* display = keys_->other.display();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;  // placed and stacked at once, above the rest
    attributes.event_mask = ButtonPressMask;
    beneath_ = XCreateWindow(display, keys_->other.root(), 0, 0, 400, 300, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display, beneath_);
    XTestFakeMotionEvent(display, -1, 100, 100, CurrentTime);
    XSync(display, False);
  }
  void TearDown() override {
    if (keys_ && beneath_) XDestroyWindow(keys_->other.display(), beneath_);
    if (keys_) XSync(keys_->other.display(), False);
  }

  // The combination's keys, a click right after them, then the keys let go: a hand that does not wait.
  void press_then_click(std::string_view text) {
    ::Display* display = keys_->other.display();
    const auto combination = parse_key_combination(text);
    ASSERT_TRUE(combination);
    std::vector<KeyCode> held;
    if (combination->modifiers & kModifierCtrl) held.push_back(XKeysymToKeycode(display, XK_Control_L));
    if (combination->modifiers & kModifierShift) held.push_back(XKeysymToKeycode(display, XK_Shift_L));
    held.push_back(XKeysymToKeycode(display, *linux::keysym_for_key(combination->key)));
    for (KeyCode code : held) XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
    XSync(display, False);
  }
  // Whether the window beneath has had the click: everything the server did so far is in when this
  // answers, since the server answers in order.
  bool click_reached_beneath() {
    ::Display* display = keys_->other.display();
    XSync(display, False);
    XEvent event;
    return XCheckTypedWindowEvent(display, beneath_, ButtonPress, &event);
  }
  bool settle(const std::function<bool()>& done) { return keys_->settle(done); }

  std::unique_ptr<X11Keys> keys_;
  ::Window beneath_ = 0;
};

TEST_F(HeldInputTest, AClickRightAfterACombinationThatHoldsInputWaitsUntilTheProgramLetsItGo) {
  int flows = 0, presses = 0, releases = 0;
  GlobalHotkeys& service = *keys_->keys;
  // Beside it, a combination that lets input flow: the same click reaches the window beneath at once.
  ASSERT_TRUE(service.register_hotkey(keys("Ctrl+Shift+F5"), [&](KeyState state) { flows += state == KeyState::Pressed; }));
  press_then_click("Ctrl+Shift+F5");
  ASSERT_TRUE(settle([&] { return flows == 1; }));
  EXPECT_TRUE(click_reached_beneath());

  ASSERT_TRUE(service.register_hotkey(
      keys("Ctrl+Shift+F6"), [&](KeyState state) { ++(state == KeyState::Pressed ? presses : releases); },
      HotkeyInput::HeldUntilReleased));
  press_then_click("Ctrl+Shift+F6");
  ASSERT_TRUE(settle([&] { return presses == 1; }));
  // The server handles the click right after the press: not held, it would have reached the window
  // beneath before the program read the press.
  EXPECT_FALSE(click_reached_beneath());
  EXPECT_EQ(releases, 0) << "the keys' release waits with the rest";

  service.release_held_input();
  bool clicked = false;
  EXPECT_TRUE(settle([&] {
    clicked = clicked || click_reached_beneath();
    return clicked && releases == 1;
  }));
}

// A program whose main thread is busy, or hangs, never takes the desktop's input with it.
TEST_F(HeldInputTest, HeldInputGoesOnByItselfAfterItsLimitWhileTheMainThreadIsBusy) {
  int presses = 0;
  ASSERT_TRUE(keys_->keys->register_hotkey(
      keys("Ctrl+Shift+F6"), [&](KeyState state) { presses += state == KeyState::Pressed; },
      HotkeyInput::HeldUntilReleased));
  const auto sent = std::chrono::steady_clock::now();
  press_then_click("Ctrl+Shift+F6");
  // The main loop does not run meanwhile: the program never even reads the press.
  bool reached = false;
  while (!reached && std::chrono::steady_clock::now() < sent + kLongestHeldInput + 5s) {
    reached = click_reached_beneath();
    if (!reached) std::this_thread::sleep_for(5ms);
  }
  const auto waited = std::chrono::steady_clock::now() - sent;
  ASSERT_TRUE(reached);
  EXPECT_GE(waited, kLongestHeldInput) << "the click came before the hold's limit";
  EXPECT_EQ(presses, 0);
  // The press reaches the program once its main thread runs, its input long gone on.
  EXPECT_TRUE(settle([&] { return presses == 1; }));
}

}  // namespace
}  // namespace tovenix::platform
