// The global hot keys' behaviour, the same for the in-memory keys and the X11 backend (which needs a
// display: run under scripts/desktop).

#include <gtest/gtest.h>

#include <memory>
#include <string>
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

}  // namespace
}  // namespace tovenix::platform
