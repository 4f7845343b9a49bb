/*
 * Keeps hot key bindings in a list in registration order, guarded by one mutex. Registering
 * refuses a combination that the display server keeps, that another program took or that is
 * already bound; pressing and releasing parse the text, find the binding and run its handler on
 * the calling thread. A press of a binding that holds input also sets a flag, which stays set
 * until release_held_input clears it.
 */
#include "platform/fake/fake_hotkeys.h"

#include <algorithm>
#include <utility>

namespace tovenix::platform::fake {

Status FakeGlobalHotkeys::register_hotkey(const KeyCombination& combination, HotkeyHandler handler,
                                          HotkeyInput input) {
  std::lock_guard lock(mutex_);
  // Counted before the checks, so refused registrations count as attempts.
  ++attempts_;
  if (registration_error_) return fail(*registration_error_);
  const std::string name = format_key_combination(combination);
  if (kept_by_display_server(combination)) return fail(name + " is kept by the X server for itself");
  if (std::ranges::find(taken_, combination) != taken_.end()) {
    return fail(name + " is already in use by another program");
  }
  // Keeps one binding per combination; unregister_hotkey and deliver rely on this, as they stop at
  // the first match.
  const auto same = [&](const Binding& b) { return b.combination == combination; };
  if (std::ranges::any_of(bindings_, same)) return fail(name + " is already registered");
  bindings_.push_back({combination, std::move(handler), input});
  return {};
}

// Leaves held input as it is: a hold begun by this binding lasts until release_held_input. A later
// release of the keys no longer reaches the handler.
Status FakeGlobalHotkeys::unregister_hotkey(const KeyCombination& combination) {
  std::lock_guard lock(mutex_);
  const auto same = [&](const Binding& b) { return b.combination == combination; };
  const auto it = std::ranges::find_if(bindings_, same);
  if (it == bindings_.end()) return fail(format_key_combination(combination) + " is not registered");
  bindings_.erase(it);
  return {};
}

bool FakeGlobalHotkeys::is_registered(const KeyCombination& combination) const {
  std::lock_guard lock(mutex_);
  return std::ranges::any_of(bindings_, [&](const Binding& b) { return b.combination == combination; });
}

// Text that does not parse is ignored. The list is consulted only when registering, so a
// combination already bound here keeps working.
void FakeGlobalHotkeys::take(std::string_view text) {
  auto combination = parse_key_combination(text);
  if (!combination) return;
  std::lock_guard lock(mutex_);
  taken_.push_back(std::move(*combination));
}

void FakeGlobalHotkeys::fail_registrations(std::string error) {
  std::lock_guard lock(mutex_);
  registration_error_ = std::move(error);
}

bool FakeGlobalHotkeys::press(std::string_view text) { return deliver(text, KeyState::Pressed); }
bool FakeGlobalHotkeys::release(std::string_view text) { return deliver(text, KeyState::Released); }

// The handler runs without the lock held, so it may register or release combinations itself.
bool FakeGlobalHotkeys::deliver(std::string_view text, KeyState state) {
  auto combination = parse_key_combination(text);
  if (!combination) return false;
  HotkeyHandler handler;
  {
    std::lock_guard lock(mutex_);
    const auto it = std::ranges::find_if(bindings_, [&](const Binding& b) { return b.combination == *combination; });
    if (it == bindings_.end()) return false;
    // A copy, because the handler may unregister its own combination, which would destroy the
    // stored function while it runs.
    handler = it->handler;
    // As on a desktop: the input waits from the press on, before the program has heard of it.
    if (state == KeyState::Pressed && it->input == HotkeyInput::HeldUntilReleased) input_held_ = true;
  }
  // A binding with an empty handler still counts as delivered.
  if (handler) handler(state);
  return true;
}

void FakeGlobalHotkeys::release_held_input() {
  std::lock_guard lock(mutex_);
  // Clears the flag and tests its old value in one step, so only a release that ends a hold is
  // counted: a holding press followed by two calls gives 1.
  if (!std::exchange(input_held_, false)) return;
  ++input_releases_;
}

bool FakeGlobalHotkeys::input_held() const {
  std::lock_guard lock(mutex_);
  return input_held_;
}

std::size_t FakeGlobalHotkeys::input_releases() const {
  std::lock_guard lock(mutex_);
  return input_releases_;
}

std::vector<std::string> FakeGlobalHotkeys::registered() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const Binding& b : bindings_) out.push_back(format_key_combination(b.combination));
  return out;
}

std::size_t FakeGlobalHotkeys::attempts() const {
  std::lock_guard lock(mutex_);
  return attempts_;
}

}  // namespace tovenix::platform::fake
