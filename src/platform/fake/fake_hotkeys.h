#pragma once
// Global hot keys in memory. A test plays the keyboard (press, release) and other programs (take): the
// handlers run on the calling thread, which stands for the main thread. A press of a combination that
// holds input holds it until `release_held_input` (the hold's own time limit is the real backend's);
// the test reads whether input is held, and how often the program let it go.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/global_hotkeys.h"

namespace tovenix::platform::fake {

class FakeGlobalHotkeys final : public GlobalHotkeys {
 public:
  Status register_hotkey(const KeyCombination& combination, HotkeyHandler handler,
                         HotkeyInput input = HotkeyInput::Flows) override;
  Status unregister_hotkey(const KeyCombination& combination) override;
  bool is_registered(const KeyCombination& combination) const override;
  void release_held_input() override;

  // Another program holds the combination from now on: registering it here fails.
  void take(std::string_view text);
  // Every later registration fails with `error`, as when the display is gone.
  void fail_registrations(std::string error);

  // Presses or releases the keys; false when no handler is registered for them.
  bool press(std::string_view text);
  bool release(std::string_view text);

  // The registered combinations in the program's spelling ("Ctrl+Alt+F4"), in registration order.
  std::vector<std::string> registered() const;
  // Registration attempts so far, successful or not.
  std::size_t attempts() const;
  // Whether the desktop's input waits for the program now (since the press of a combination that holds
  // it), and how many times the program has let it go while it was held.
  bool input_held() const;
  std::size_t input_releases() const;

 private:
  struct Binding {
    KeyCombination combination;
    HotkeyHandler handler;
    HotkeyInput input = HotkeyInput::Flows;
  };

  bool deliver(std::string_view text, KeyState state);

  mutable std::mutex mutex_;
  std::vector<Binding> bindings_;
  std::vector<KeyCombination> taken_;
  std::optional<std::string> registration_error_;
  std::size_t attempts_ = 0;
  bool input_held_ = false;
  std::size_t input_releases_ = 0;
};

}  // namespace tovenix::platform::fake
