#pragma once
// A GTK window with one button and a scrolled pane (a tall drawing area under a vertical scroll bar)
// inside a box, for the accessibility backend's tests: GTK's own accessibility bridge publishes it on
// the accessibility bus, and GDK says where the button and the pane lie. GTK lays the window out at its
// whole-number window scale (GDK_SCALE), in pixels that many physical ones wide; the places given here
// are physical pixels, as the accessibility service hands them out.
//
// The test programs do not see GTK's headers (only the backends do), so the few GTK and GDK calls
// used here are declared by hand, with opaque pointers, as their C interface defines them.

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "platform/accessibility.h"

extern "C" {
struct TovenixGdkRectangle {
  int x, y, width, height;
};
void* gtk_window_new(int type);
void* gtk_box_new(int orientation, int spacing);
void* gtk_button_new_with_label(const char* label);
void gtk_container_add(void* container, void* widget);
void gtk_box_pack_start(void* box, void* child, int expand, int fill, unsigned padding);
void gtk_window_move(void* window, int x, int y);
void gtk_window_set_default_size(void* window, int width, int height);
void gtk_widget_show_all(void* widget);
void gtk_widget_destroy(void* widget);
void gtk_widget_get_allocation(void* widget, TovenixGdkRectangle* allocation);
void* gtk_widget_get_window(void* widget);
int gdk_window_is_viewable(void* window);
int gdk_window_get_scale_factor(void* window);
void gdk_window_get_origin(void* window, int* x, int* y);
void gdk_window_get_frame_extents(void* window, TovenixGdkRectangle* rect);
void* gtk_scrolled_window_new(void* hadjustment, void* vadjustment);
void gtk_scrolled_window_set_policy(void* scrolled, int horizontal, int vertical);
void gtk_scrolled_window_set_overlay_scrolling(void* scrolled, int overlay);
void* gtk_scrolled_window_get_vadjustment(void* scrolled);
double gtk_adjustment_get_value(void* adjustment);
void* gtk_drawing_area_new();
void gtk_widget_set_size_request(void* widget, int width, int height);
}

namespace tovenix::platform::testing {

class GtkButtonWindow {
 public:
  // Call after GTK is initialised, on the main thread.
  GtkButtonWindow() {
    window_ = gtk_window_new(0);
    void* box = gtk_box_new(1, 8);
    button_ = gtk_button_new_with_label("Press");
    gtk_box_pack_start(box, button_, 0, 0, 20);
    pane_ = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(pane_, 2, 0);  // never sideways, always up and down
    gtk_scrolled_window_set_overlay_scrolling(pane_, 0);
    gtk_widget_set_size_request(pane_, 200, 120);
    void* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, 180, 2000);
    gtk_container_add(pane_, area);
    gtk_box_pack_start(box, pane_, 0, 0, 0);
    gtk_container_add(window_, box);
    gtk_window_set_default_size(window_, 320, 240);
    gtk_window_move(window_, 200, 150);
    gtk_widget_show_all(window_);
  }
  ~GtkButtonWindow() { gtk_widget_destroy(window_); }
  GtkButtonWindow(const GtkButtonWindow&) = delete;
  GtkButtonWindow& operator=(const GtkButtonWindow&) = delete;

  bool shown() const {
    void* gdk = gtk_widget_get_window(window_);
    return gdk && gdk_window_is_viewable(gdk);
  }
  // Physical pixels per pixel of GTK's layout.
  int scale() const {
    if (!on_owner_thread()) return 1;
    return gdk_window_get_scale_factor(gtk_widget_get_window(window_));
  }
  // The window with the window manager's decorations, in physical screen pixels.
  ElementBounds frame() const {
    if (!on_owner_thread()) return {};
    TovenixGdkRectangle r{};
    gdk_window_get_frame_extents(gtk_widget_get_window(window_), &r);
    return physical(r.x, r.y, r.x + r.width, r.y + r.height);
  }
  // The button, in physical screen pixels: its place in the window (it has no window of its own) moved
  // by where the window's area lies on the screen.
  ElementBounds button() const { return place_of(button_); }
  ElementBounds pane() const { return place_of(pane_); }
  // How far the pane is scrolled down, in GTK's pixels.
  double pane_scroll() const {
    if (!on_owner_thread()) return -1;
    return gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(pane_));
  }

 private:
  ElementBounds place_of(void* widget) const {
    if (!on_owner_thread()) return {};
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(window_), &x, &y);
    TovenixGdkRectangle a{};
    gtk_widget_get_allocation(widget, &a);
    return physical(x + a.x, y + a.y, x + a.x + a.width, y + a.y + a.height);
  }

  ElementBounds physical(int left, int top, int right, int bottom) const {
    const int s = scale();
    return {left * s, top * s, right * s, bottom * s};
  }

  // GDK is not thread-safe: a read from a worker pushes an X error trap while the main loop pushes
  // its own, and GDK aborts on the popped trap. Fail the test plainly instead of racing.
  bool on_owner_thread() const {
    if (std::this_thread::get_id() == owner_) return true;
    ADD_FAILURE() << "the GTK window was read off the thread that owns GTK";
    return false;
  }

  std::thread::id owner_ = std::this_thread::get_id();
  void* window_;
  void* button_;
  void* pane_;
};

}  // namespace tovenix::platform::testing
