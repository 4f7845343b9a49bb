// The modifier keys as the program reads them, the same for the fake and the X11 backend. On a
// desktop (scripts/desktop) another X client holds the keys down through XTEST, as fingers would.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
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
  void hold_left_button(bool down) { input.set_left_button(down); }
};

struct X11Backend {
  static constexpr const char* kName = "X11";
  static bool available() { return testing::have_display(); }
  Platform platform;
  std::unique_ptr<Input> input = linux::make_input(platform);
  testing::OtherClient other;
  ModifierState held;

  ~X11Backend() {
    hold({});
    hold_left_button(false);
  }
  bool left_held = false;
  void hold_left_button(bool down) {
    if (down == left_held) return;
    XTestFakeButtonEvent(other.display(), 1, down, CurrentTime);
    XSync(other.display(), False);
    left_held = down;
  }
  Input& service() { return *input; }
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

TEST(X11Input, WithoutADisplayTheStateIsUnknown) {
  tovenix::testing::ScopedEnv env;
  env.set("DISPLAY", ":31999");  // no server listens there
  Platform platform;
  auto input = linux::make_input(platform);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->modifier_state(), std::nullopt);
  EXPECT_EQ(input->left_button_down(), std::nullopt);
}

}  // namespace
}  // namespace tovenix::platform
