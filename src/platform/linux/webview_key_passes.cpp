#include "platform/linux/webview_key_passes.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tovenix::platform::linux {
namespace {

// Main thread only, as the toolkit is.
int first_passes = 0;

// A key snooper sees every key the toolkit dispatches, before it decides whether the window is still
// on the screen; a window's own handlers never see what it drops.
gint see_second_pass_through(GtkWidget*, GdkEventKey* event, gpointer) {
  if (first_passes > 0 || !event->window || gdk_window_is_viewable(event->window)) return FALSE;
  GtkWidget* owner = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(event));
  GtkWidget* toplevel = owner ? gtk_widget_get_toplevel(owner) : nullptr;
  if (!toplevel || !GTK_IS_WINDOW(toplevel)) return FALSE;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(toplevel));
  if (!focus || !WEBKIT_IS_WEB_VIEW(focus)) return FALSE;
  // The view's own key handling, as the toolkit would have called it for a window still shown.
  GtkWidgetClass* view = GTK_WIDGET_GET_CLASS(focus);
  if (event->type == GDK_KEY_PRESS && view->key_press_event) {
    view->key_press_event(focus, event);
  } else if (event->type == GDK_KEY_RELEASE && view->key_release_event) {
    view->key_release_event(focus, event);
  }
  return TRUE;
}

}  // namespace

void guard_key_second_passes() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // Deprecated for applications that filter keys; it remains the one place that sees a key the toolkit
  // drops for a hidden window.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_key_snooper_install(see_second_pass_through, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

FirstKeyPass::FirstKeyPass() { ++first_passes; }
FirstKeyPass::~FirstKeyPass() { --first_passes; }

}  // namespace tovenix::platform::linux
