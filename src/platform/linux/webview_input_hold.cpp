// Input held for a page that may not listen yet (`WebviewShell::hold_input`), and the grab that brings
// it to the window while the window is not yet where its owner put it.
//
// A window shown, moved or grown is in place only once the window manager has done it, a few to a
// hundred milliseconds later; until then a press lands on whatever window lay beneath, which takes the
// whole drag that follows. So while its input is held and it is not in place, the window holds the
// pointer and the keyboard (an active grab): every press, move and key comes to it, waits with the
// rest, and reaches the page, in order, once the window is in place and the hold is let go.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "platform/linux/gdk_x11_window.h"
#include "platform/linux/gtk_webview_shell.h"
#include "platform/linux/webview_key_passes.h"
#include "platform/linux/webview_window.h"

namespace tovenix::platform::linux {
namespace {

using Window = GtkWebviewShell::Window;

// The longest a grab lasts: a window manager that never puts the window where it was asked, or a main
// thread that stalls, must not leave the desktop without its pointer and keyboard. The limit runs on a
// thread of its own (x11_grab_limit.h); the main loop's timer of the same length tidies the toolkit's
// record of the grab once the main thread runs.
constexpr std::chrono::milliseconds kLongestGrab{2000};

bool is_input(const GdkEvent& event) {
  switch (event.type) {
    case GDK_MOTION_NOTIFY:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
      return true;
    default:
      return false;
  }
}

// The pointer's place within the event's window, in the toolkit's units.
struct EventPlace {
  gdouble* x = nullptr;
  gdouble* y = nullptr;
  gdouble x_root = 0, y_root = 0;
};

std::optional<EventPlace> place_of(GdkEvent* event) {
  switch (event->type) {
    case GDK_MOTION_NOTIFY:
      return EventPlace{&event->motion.x, &event->motion.y, event->motion.x_root, event->motion.y_root};
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      return EventPlace{&event->button.x, &event->button.y, event->button.x_root, event->button.y_root};
    case GDK_SCROLL:
      return EventPlace{&event->scroll.x, &event->scroll.y, event->scroll.x_root, event->scroll.y_root};
    default:
      return std::nullopt;
  }
}

// Gives a pointer event to `view_window`, at (x, y) within it.
void give_to(GdkEvent* event, const EventPlace& place, GdkWindow* view_window, double x, double y) {
  if (event->any.window != view_window) {
    if (event->any.window) g_object_unref(event->any.window);
    event->any.window = GDK_WINDOW(g_object_ref(view_window));
  }
  *place.x = x;
  *place.y = y;
}

// A pointer event that came while the window held the pointer went to the window as a whole, placed
// where the window then was: it goes to the view, placed by its place on the screen, which the window
// now covers.
void aim_at_view(GdkEvent* event, GdkWindow* view_window, int origin_x, int origin_y) {
  const std::optional<EventPlace> place = place_of(event);
  if (!place || !view_window) return;
  give_to(event, *place, view_window, place->x_root - origin_x, place->y_root - origin_y);
}

}  // namespace

bool GtkWebviewShell::held(GdkEvent* event) {
  if (!is_input(*event) || !event->any.window) return false;
  GdkWindow* toplevel = gdk_window_get_toplevel(event->any.window);
  for (const auto& [label, window] : windows_) {
    if (gtk_widget_get_window(window->widget) != toplevel) continue;
    // Behind events that still wait, so that none overtakes them.
    if (window->input_held || window->input_grabbed || !window->held_events.empty()) {
      window->held_events.push_back(gdk_event_copy(event));
      return true;
    }
    if (event->any.window == toplevel) aim_grab_tail_at_view(*window, event);
    return false;
  }
  return false;
}

// The server reports to the grab window every pointer event that came before it took the ungrab in,
// and on a busy machine such an event (the press that begins a drag) is read only after the hold was
// let go. The window as a whole does nothing with it; the view it covers is where the user pointed.
void GtkWebviewShell::aim_grab_tail_at_view(const Window& window, GdkEvent* event) {
  GtkWidget* view = GTK_WIDGET(window.view);
  GdkWindow* view_window = gtk_widget_get_window(view);
  const std::optional<EventPlace> place = place_of(event);
  int view_x = 0, view_y = 0;
  if (!place || !view_window || view_window == event->any.window ||
      !gtk_widget_translate_coordinates(view, window.widget, 0, 0, &view_x, &view_y)) {
    return;
  }
  const double x = *place->x - view_x, y = *place->y - view_y;
  if (x < 0 || y < 0 || x >= gtk_widget_get_allocated_width(view) || y >= gtk_widget_get_allocated_height(view)) return;
  give_to(event, *place, view_window, x, y);
}

Status GtkWebviewShell::hold_input(std::string_view label, bool on) {
  auto window = find(label);
  if (!window) return fail(window.error());
  Window& held_window = **window;
  held_window.input_held = on;
  if (on) {
    if (!in_place(held_window)) grab_input(held_window);
    return {};
  }
  settle_input(held_window);
  // A window that never comes where it was asked to be gets its events all the same.
  if (!held_window.held_events.empty()) {
    (void)main_loop_.post_after(kLongestGrab, [this, alive = held_window.alive, &held_window] {
      if (!*alive || held_window.input_held) return;
      end_grab(held_window);
      hand_over_held(held_window);
    });
  }
  return {};
}

bool GtkWebviewShell::in_place(const Window& window) const {
  GdkWindow* native = gtk_widget_get_window(window.widget);
  if (!native || !gdk_window_is_viewable(native) || window.invisible) return false;
  const int scale = std::max(1, gtk_widget_get_scale_factor(window.widget));
  int x = 0, y = 0;
  // Asks the server where the window manager put the window's outer corner by now.
  gdk_window_get_root_origin(native, &x, &y);
  // A window the program never placed is wherever the window manager put it.
  const bool placed = !window.position_asked || (x * scale == window.asked.x && y * scale == window.asked.y);
  return placed && gdk_window_get_width(native) * scale == window.asked.width &&
         gdk_window_get_height(native) * scale == window.asked.height;
}

void GtkWebviewShell::settle_input(Window& window) {
  if (!window.input_grabbed && window.held_events.empty()) return;
  // In place and drawn at its size: the page has its size too, which it needs to place a press.
  if (!in_place(window) || window.paint_awaited) return;
  end_grab(window);
  if (!window.input_held) hand_over_held(window);
}

void GtkWebviewShell::grab_input(Window& window) {
  if (window.input_grabbed) return;
  GdkWindow* native = gtk_widget_get_window(window.widget);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window.widget));
  if (!native || !seat || !gdk_window_is_viewable(native)) return;
  // The keyboard is not free while the keys of a global shortcut are down (the server holds it for
  // the shortcut's grab until they are let go), or while another program holds it (a menu it shows):
  // the pointer is held at once, the keyboard as soon as it is free.
  GdkGrabStatus status = gdk_seat_grab(seat, native, GDK_SEAT_CAPABILITY_ALL, FALSE, nullptr, nullptr, nullptr, nullptr);
  const bool keyboard = status == GDK_GRAB_SUCCESS;
  if (!keyboard) {
    status = gdk_seat_grab(seat, native, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr, nullptr, nullptr);
  }
  if (status != GDK_GRAB_SUCCESS) return;
  window.input_grabbed = true;
  const std::uint64_t grab = window.grabs = ++grabs_made_;
  if (grab_limit_) grab_limit_->watch(grab, x11_seat_devices(seat), kLongestGrab);
  (void)main_loop_.post_after(kLongestGrab, [this, alive = window.alive, grab, &window] {
    if (*alive && window.input_grabbed && window.grabs == grab) end_grab(window);
  });
  if (!keyboard) grab_keyboard_when_free(window, grab);
}

// Keys come a few milliseconds apart when a hand presses them in a row: the grab is tried that often.
void GtkWebviewShell::grab_keyboard_when_free(Window& window, std::uint64_t grab) {
  constexpr std::chrono::milliseconds kRetry{2};
  (void)main_loop_.post_after(kRetry, [this, alive = window.alive, grab, &window] {
    if (!*alive || !window.input_grabbed || window.grabs != grab) return;
    // The limit ended the grab while the main thread was away: it is not taken up again.
    if (grab_limit_ && grab_limit_->ran_out(grab)) return;
    GdkWindow* native = gtk_widget_get_window(window.widget);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window.widget));
    if (native && seat &&
        gdk_seat_grab(seat, native, GDK_SEAT_CAPABILITY_KEYBOARD, FALSE, nullptr, nullptr, nullptr, nullptr) ==
            GDK_GRAB_SUCCESS) {
      return;
    }
    grab_keyboard_when_free(window, grab);
  });
}

void GtkWebviewShell::end_grab(Window& window) {
  if (!window.input_grabbed) return;
  window.input_grabbed = false;
  if (grab_limit_) grab_limit_->ended(window.grabs);
  if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window.widget))) gdk_seat_ungrab(seat);
}

void GtkWebviewShell::hand_over_held(Window& window) {
  std::vector<GdkEvent*> events = std::exchange(window.held_events, {});
  GdkWindow* view_window = gtk_widget_get_window(GTK_WIDGET(window.view));
  int origin_x = 0, origin_y = 0;
  if (view_window) gdk_window_get_origin(view_window, &origin_x, &origin_y);
  // Keys held for the page go to it, even when the window has not been given the focus yet.
  if (!events.empty() && !gtk_window_get_focus(GTK_WINDOW(window.widget))) gtk_widget_grab_focus(GTK_WIDGET(window.view));
  // Each event is handed over as if it had just come; one of them may close the window.
  const std::shared_ptr<bool> alive = window.alive;
  const FirstKeyPass first;
  for (GdkEvent* event : events) {
    if (*alive) {
      aim_at_view(event, view_window, origin_x, origin_y);
      gtk_main_do_event(event);
    }
    gdk_event_free(event);
  }
}

}  // namespace tovenix::platform::linux
