#include "platform/linux/gtk_save_dialog.h"

#include <gtk/gtk.h>

#include <thread>

#include "platform/linux/gdk_x11_window.h"
#include "platform/linux/gtk_session.h"

namespace tovenix::platform::linux {
namespace {

// The GTK window whose X window is `xid`. Only windows that already have an X window can match, so
// the search realises none of the others.
GtkWindow* toplevel_with_xid(std::uint64_t xid) {
  GtkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item && !found; item = item->next) {
    GtkWidget* widget = GTK_WIDGET(item->data);
    if (gtk_widget_get_realized(widget) && x11_window_id(widget) == xid) found = GTK_WINDOW(widget);
  }
  g_list_free(toplevels);
  return found;
}

class GtkSaveDialog final : public SaveDialog {
 public:
  explicit GtkSaveDialog(const WebviewShell* shell) : shell_(shell), main_thread_(std::this_thread::get_id()) {}

  Result<std::optional<std::filesystem::path>> ask(const SaveDialogOptions& options) override {
    if (std::this_thread::get_id() != main_thread_) return fail("the save dialog is shown only on the main thread");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(options.title.c_str(), parent_of(options),
                                                               GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    GtkFileFilter* filter = gtk_file_filter_new();  // floating: the chooser takes it
    gtk_file_filter_set_name(filter, options.filter_name.c_str());
    gtk_file_filter_add_pattern(filter, ("*." + options.filter_extension).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
    if (options.folder) gtk_file_chooser_set_current_folder(chooser, options.folder->c_str());
    gtk_file_chooser_set_current_name(chooser, options.file_name.c_str());
    // A name the user types may be that of an existing file, which the save then replaces.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);

    // Runs a nested main loop until the dialog closes; posted work and other events go on meanwhile.
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
    Result<std::optional<std::filesystem::path>> result = std::optional<std::filesystem::path>{};
    if (response == GTK_RESPONSE_ACCEPT) {
      if (gchar* file = gtk_file_chooser_get_filename(chooser)) {
        result = std::optional<std::filesystem::path>(std::filesystem::path(file));
        g_free(file);
      } else {
        result = fail("the chosen place is not a file on this computer");
      }
    }
    g_object_unref(dialog);
    return result;
  }

 private:
  GtkWindow* parent_of(const SaveDialogOptions& options) const {
    if (!shell_ || !options.parent_label) return nullptr;
    const std::optional<std::uint64_t> xid = shell_->native_handle(*options.parent_label);
    return xid ? toplevel_with_xid(*xid) : nullptr;
  }

  const WebviewShell* shell_;
  std::thread::id main_thread_;
};

}  // namespace

std::unique_ptr<SaveDialog> make_save_dialog(Platform& platform) {
  if (!ensure_gtk()) return nullptr;
  return std::make_unique<GtkSaveDialog>(platform.shell.get());
}

}  // namespace tovenix::platform::linux
