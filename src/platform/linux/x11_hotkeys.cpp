#include "platform/linux/x11_hotkeys.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
// Xlib spells its own result type as a macro, which would stand in for ours below.
#undef Status

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/panic.h"
#include "platform/linux/gtk_session.h"
#include "platform/linux/x11_hotkeys_hold.h"
#include "platform/linux/x11_keysyms.h"

namespace tovenix::platform::linux {
namespace {

// The modifiers a binding can hold; the lock modifiers are masked out when a press is matched.
constexpr unsigned kBindableMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

class X11Hotkeys final : public GlobalHotkeys {
 public:
  X11Hotkeys();
  ~X11Hotkeys() override;
  X11Hotkeys(const X11Hotkeys&) = delete;
  X11Hotkeys& operator=(const X11Hotkeys&) = delete;

  Status register_hotkey(const KeyCombination& combination, HotkeyHandler handler, HotkeyInput input) override;
  Status unregister_hotkey(const KeyCombination& combination) override;
  bool is_registered(const KeyCombination& combination) const override;
  void release_held_input() override;

 private:
  struct Binding {
    KeyCombination combination;
    KeyCode keycode;
    unsigned mask;
    HotkeyHandler handler;
    bool holds = false;  // its press holds the desktop's input (a synchronous grab)
    bool down = false;
  };

  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  bool handle(const XKeyEvent& event, bool pressed);
  std::vector<unsigned> lock_variants() const;
  void ungrab(KeyCode keycode, unsigned mask);
  void tell_limit_the_keys();

  GdkDisplay* display_ = nullptr;  // null without an X11 display
  ::Display* xdisplay_ = nullptr;
  Window root_ = 0;
  GdkWindow* root_window_ = nullptr;
  std::vector<Binding> bindings_;
  // Ends a hold the main thread does not end in time; none where holding cannot be bounded, and then
  // no combination holds input.
  std::unique_ptr<HeldInputLimit> hold_limit_;
  std::optional<Time> held_press_;  // the server's time of the press whose input is held
};

X11Hotkeys::X11Hotkeys() {
  if (!ensure_gtk()) return;
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  display_ = display;
  xdisplay_ = gdk_x11_display_get_xdisplay(display);
  root_window_ = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  root_ = GDK_WINDOW_XID(root_window_);
  gdk_window_add_filter(root_window_, &X11Hotkeys::filter, this);
  hold_limit_ = HeldInputLimit::start(xdisplay_, kLongestHeldInput);
}

X11Hotkeys::~X11Hotkeys() {
  if (!display_) return;
  gdk_window_remove_filter(root_window_, &X11Hotkeys::filter, this);
  release_held_input();
  hold_limit_.reset();
  for (const Binding& binding : bindings_) ungrab(binding.keycode, binding.mask);
}

// The NumLock modifier is whichever of Mod1-Mod5 the keyboard map gives the NumLock key.
std::vector<unsigned> X11Hotkeys::lock_variants() const {
  unsigned num_lock = 0;
  const KeyCode num_lock_code = XKeysymToKeycode(xdisplay_, XK_Num_Lock);
  if (XModifierKeymap* map = XGetModifierMapping(xdisplay_)) {
    for (int modifier = 0; modifier < 8 && num_lock_code != 0; ++modifier) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock_code) num_lock = 1u << modifier;
      }
    }
    XFreeModifiermap(map);
  }
  std::vector<unsigned> variants = {0, LockMask};
  if (num_lock != 0 && num_lock != LockMask) {
    variants.push_back(num_lock);
    variants.push_back(num_lock | LockMask);
  }
  return variants;
}

void X11Hotkeys::ungrab(KeyCode keycode, unsigned mask) {
  gdk_x11_display_error_trap_push(display_);
  for (unsigned variant : lock_variants()) XUngrabKey(xdisplay_, keycode, mask | variant, root_);
  gdk_x11_display_error_trap_pop_ignored(display_);
  XFlush(xdisplay_);
}

Status X11Hotkeys::register_hotkey(const KeyCombination& combination, HotkeyHandler handler, HotkeyInput input) {
  const std::string name = format_key_combination(combination);
  if (!display_) return fail("global shortcuts need an X11 display");
  if (is_registered(combination)) return fail(name + " is already registered");
  if (kept_by_display_server(combination)) return fail(name + " is kept by the X server for itself");
  const auto keysym = keysym_for_key(combination.key);
  const KeyCode keycode = keysym ? XKeysymToKeycode(xdisplay_, *keysym) : 0;
  if (keycode == 0) return fail("this keyboard has no key for " + name);
  const unsigned mask = x11_modifier_mask(combination.modifiers);
  // In synchronous mode the server freezes the pointer and the keyboard at the press and queues what
  // follows until this connection lets it go (`release_held_input`).
  const bool holds = input == HotkeyInput::HeldUntilReleased && hold_limit_;
  const int mode = holds ? GrabModeSync : GrabModeAsync;

  gdk_x11_display_error_trap_push(display_);
  for (unsigned variant : lock_variants()) XGrabKey(xdisplay_, keycode, mask | variant, root_, False, mode, mode);
  const int error = gdk_x11_display_error_trap_pop(display_);
  if (error != 0) {
    // Some variants may have been granted before one was refused; none may stay behind.
    ungrab(keycode, mask);
    if (error == BadAccess) return fail(name + " is already in use by another program");
    return fail("the X server refused to grab " + name + " (X error " + std::to_string(error) + ")");
  }
  bindings_.push_back({combination, keycode, mask, std::move(handler), holds});
  tell_limit_the_keys();
  return {};
}

Status X11Hotkeys::unregister_hotkey(const KeyCombination& combination) {
  const auto it = std::ranges::find_if(bindings_, [&](const Binding& b) { return b.combination == combination; });
  if (it == bindings_.end()) return fail(format_key_combination(combination) + " is not registered");
  ungrab(it->keycode, it->mask);
  bindings_.erase(it);
  tell_limit_the_keys();
  return {};
}

bool X11Hotkeys::is_registered(const KeyCombination& combination) const {
  return std::ranges::any_of(bindings_, [&](const Binding& b) { return b.combination == combination; });
}

void X11Hotkeys::tell_limit_the_keys() {
  if (!hold_limit_) return;
  std::vector<unsigned> keycodes;
  for (const Binding& binding : bindings_) {
    if (binding.holds) keycodes.push_back(binding.keycode);
  }
  hold_limit_->set_keys(std::move(keycodes));
}

void X11Hotkeys::release_held_input() {
  if (!held_press_) return;
  let_held_input_go(xdisplay_);
  hold_limit_->released(*held_press_);
  held_press_.reset();
}

GdkFilterReturn X11Hotkeys::filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  const XEvent& event = *static_cast<const XEvent*>(static_cast<void*>(xevent));
  if (event.type != KeyPress && event.type != KeyRelease) return GDK_FILTER_CONTINUE;
  const bool ours = static_cast<X11Hotkeys*>(self)->handle(event.xkey, event.type == KeyPress);
  return ours ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

// A press matches the binding with its key and exactly its modifiers; the release that follows goes to
// the binding that saw the press, whatever modifiers are still held by then.
bool X11Hotkeys::handle(const XKeyEvent& event, bool pressed) {
  auto it = std::ranges::find_if(bindings_, [&](const Binding& b) {
    if (b.keycode != event.keycode) return false;
    return pressed ? (event.state & kBindableMask) == b.mask : b.down;
  });
  if (it == bindings_.end()) return false;
  if (pressed && it->down) return true;  // the key repeats while held
  it->down = pressed;
  if (pressed && it->holds) held_press_ = event.time;
  // The handler may register or release combinations, which moves the bindings: call a copy.
  HotkeyHandler handler = it->handler;
  const KeyState state = pressed ? KeyState::Pressed : KeyState::Released;
  if (handler) run_guarded([&] { handler(state); });
  return true;
}

}  // namespace

std::unique_ptr<GlobalHotkeys> make_global_hotkeys(Platform&) { return std::make_unique<X11Hotkeys>(); }

}  // namespace tovenix::platform::linux
