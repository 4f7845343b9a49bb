/*
 * Puts an icon with a menu into the desktop's tray and keeps its picture, item labels, enabled
 * states and shortcuts changeable afterwards. One tray object builds the GTK menu and the
 * indicator once, and later calls look items up by id in the list that building filled. Pictures
 * pass through a PNG file on disk, since the indicator is given a path. A click travels from the
 * item's signal through its binding to the tray, which hands the id to the callback given at
 * creation. Until creation succeeds no icon id matches, so picture changes are refused.
 */
#include "platform/linux/indicator_tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "base/panic.h"
#include "platform/linux/gdk_x11_window.h"
#include "platform/linux/gtk_session.h"
#include "platform/linux/x11_keysyms.h"

namespace tovenix::platform::linux {
namespace {

namespace fs = std::filesystem;

constexpr int kBaseSmallIconSize = 16;
constexpr const char* kNotWholePicture = "the tray picture is not a whole RGBA picture of a usable size";

class IndicatorTray;

// What an item's "activate" signal needs: the tray and the item's id. Owned by the tray.
struct ItemBinding {
  // A plain pointer back: the tray owns the binding, so it outlives it.
  IndicatorTray* tray;
  std::string id;
};

class IndicatorTray final : public Tray {
 public:
  explicit IndicatorTray(Folders& folders) : folders_(folders) {}
  ~IndicatorTray() override;
  IndicatorTray(const IndicatorTray&) = delete;
  IndicatorTray& operator=(const IndicatorTray&) = delete;

  Status create(TraySpec spec) override;
  bool has_icon(std::string_view icon_id) const override;
  Status set_image(std::string_view icon_id, const TrayImage& image) override;
  Status set_item_text(std::string_view item_id, std::string_view text) override;
  Status set_item_enabled(std::string_view item_id, bool enabled) override;
  Status set_item_accelerator(std::string_view item_id, const std::optional<KeyCombination>& accelerator) override;
  int small_icon_size() const override { return small_icon_size_.load(); }
  bool host_present() const override;

  void activated(const std::string& id) const;

 private:
  GtkWidget* build_item(const TrayMenuEntry& entry);
  GtkWidget* find_item(std::string_view item_id) const;
  Result<fs::path> write_picture(const TrayImage& image);
  void watch_scale();
  static void on_scale_changed(GObject* monitor, GParamSpec*, gpointer self);

  Folders& folders_;
  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  GdkMonitor* watched_monitor_ = nullptr;
  GtkAccelGroup* accel_group_ = nullptr;
  // A keyval of 0 means the item has no accelerator. The pair is remembered because GTK removes an
  // accelerator only when given the same key and modifiers it was added with.
  struct Accelerator {
    guint keyval = 0;
    unsigned mods = 0;
  };
  std::map<GtkWidget*, Accelerator> accelerators_;
  // Holds ids with their widgets in menu order. Separators are not entered, so they cannot be
  // found or changed by id.
  std::vector<std::pair<std::string, GtkWidget*>> items_;
  // Held by pointer because the items' signals keep the raw address: growing the vector moves the
  // pointers, not the bindings.
  std::vector<std::unique_ptr<ItemBinding>> bindings_;
  std::function<void(const std::string&)> on_item_;
  std::string tooltip_;
  // The file the indicator points at now, empty until creation succeeds. The tray deletes it when
  // it is replaced and when the tray goes.
  fs::path picture_;
  unsigned picture_serial_ = 0;

  // Guards only `icon_id_`; the icon size below is atomic and read without it.
  mutable std::mutex id_mutex_;
  std::string icon_id_;  // empty until created
  std::atomic<int> small_icon_size_{kBaseSmallIconSize};
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  const auto* binding = static_cast<const ItemBinding*>(data);
  binding->tray->activated(binding->id);
}

IndicatorTray::~IndicatorTray() {
  // The handler carries `this`, and the monitor belongs to GDK and can outlive the tray, so a
  // later scale change would otherwise call into a destroyed object.
  if (watched_monitor_) g_signal_handlers_disconnect_by_data(watched_monitor_, this);
  if (indicator_) g_object_unref(indicator_);
  // `bindings_` is freed only after this body has run, so the addresses the items' signals hold
  // stay valid while the menu is torn down.
  if (menu_) gtk_widget_destroy(menu_);
  if (accel_group_) g_object_unref(accel_group_);
  if (!picture_.empty()) remove_file_quietly(picture_);
}

void IndicatorTray::activated(const std::string& id) const {
  // This runs beneath GTK's C signal code, so the callback goes through `run_guarded` rather than
  // being called bare. Without a callback the click does nothing.
  if (on_item_) run_guarded([&] { on_item_(id); });
}

GtkWidget* IndicatorTray::build_item(const TrayMenuEntry& entry) {
  if (entry.separator) return gtk_separator_menu_item_new();
  GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
  gtk_widget_set_sensitive(item, entry.enabled);
  auto& binding = bindings_.emplace_back(std::make_unique<ItemBinding>(ItemBinding{this, entry.id}));
  g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), binding.get());
  items_.emplace_back(entry.id, item);
  return item;
}

Status IndicatorTray::create(TraySpec spec) {
  if (indicator_) return fail("the tray icon already exists");
  if (!ensure_gtk()) return fail("the tray needs a display");
  // Written before any GTK object is made, so an unusable picture fails while the tray is still
  // untouched.
  auto picture = write_picture(spec.image);
  if (!picture) return fail(picture.error());

  menu_ = gtk_menu_new();
  // A new menu has only a floating reference; sinking it makes the tray an owner, whatever the
  // indicator does with its own.
  g_object_ref_sink(menu_);
  accel_group_ = gtk_accel_group_new();
  for (const TrayMenuEntry& entry : spec.menu) {
    GtkWidget* item = build_item(entry);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    // GTK widgets start hidden, so an item that is not shown would be missing from the menu.
    gtk_widget_show(item);
  }
  on_item_ = std::move(spec.on_item);
  tooltip_ = spec.tooltip;
  // A second pass, because setting an accelerator looks the item up in `items_` and needs the
  // group. The result is dropped: a key without a symbol costs the item its shortcut, not the
  // whole tray.
  for (const TrayMenuEntry& entry : spec.menu) {
    if (!entry.separator && entry.accelerator) (void)set_item_accelerator(entry.id, entry.accelerator);
  }

  indicator_ = app_indicator_new(spec.id.c_str(), picture->c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!indicator_) return fail("the tray icon could not be created");
  app_indicator_set_title(indicator_, spec.tooltip.c_str());
  app_indicator_set_menu(indicator_, GTK_MENU(menu_));
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  picture_ = *picture;
  watch_scale();
  // The id is published last, so `has_icon` answers true only once the indicator and its picture
  // are in place, which `set_image` relies on.
  std::lock_guard lock(id_mutex_);
  icon_id_ = spec.id;
  return {};
}

// The icon is exported to a StatusNotifier host when the session's watcher has one registered...
bool status_notifier_host_registered() {
  // Each failure on the way (no session bus, no watcher, no reply, a value that is not a boolean)
  // counts as no host.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  // The call blocks its caller for at most 500 ms, and the flag keeps the question itself from
  // starting a watcher.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool registered = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  if (value) g_variant_unref(value);
  g_variant_unref(reply);
  return registered;
}

// ...or else shown, through the toolkit's status icon, in an XEmbed system tray.
bool IndicatorTray::host_present() const { return status_notifier_host_registered() || x11_system_tray_running(); }

bool IndicatorTray::has_icon(std::string_view icon_id) const {
  std::lock_guard lock(id_mutex_);
  // The check for empty keeps an empty id from matching before creation.
  return !icon_id_.empty() && icon_id_ == icon_id;
}

Status IndicatorTray::set_image(std::string_view icon_id, const TrayImage& image) {
  if (!has_icon(icon_id)) return fail("no tray icon with that id");
  // The new file is complete before the indicator hears of it, so a failure here leaves the old
  // icon and its file in use.
  auto picture = write_picture(image);
  if (!picture) return fail(picture.error());
  app_indicator_set_icon_full(indicator_, picture->c_str(), tooltip_.c_str());
  // Only now is the old file unneeded; removing it sooner would leave the indicator naming a
  // missing file.
  remove_file_quietly(picture_);
  picture_ = *picture;
  return {};
}

GtkWidget* IndicatorTray::find_item(std::string_view item_id) const {
  // With duplicate ids the first item built wins.
  const auto it = std::ranges::find_if(items_, [&](const auto& item) { return item.first == item_id; });
  return it == items_.end() ? nullptr : it->second;
}

Status IndicatorTray::set_item_text(std::string_view item_id, std::string_view text) {
  GtkWidget* item = find_item(item_id);
  if (!item) return fail("no tray menu item with that id");
  // The copy supplies the terminating zero that GTK needs and a string view does not promise.
  gtk_menu_item_set_label(GTK_MENU_ITEM(item), std::string(text).c_str());
  return {};
}

Status IndicatorTray::set_item_enabled(std::string_view item_id, bool enabled) {
  GtkWidget* item = find_item(item_id);
  if (!item) return fail("no tray menu item with that id");
  gtk_widget_set_sensitive(item, enabled);
  return {};
}

// The accelerator is a real one of the tray's accelerator group: the item's label draws it, and the
// exported menu carries it as the item's shortcut. The group belongs to no window, so the keys never
// activate the item themselves; they reach the program as global hot keys.
Status IndicatorTray::set_item_accelerator(std::string_view item_id, const std::optional<KeyCombination>& accelerator) {
  GtkWidget* item = find_item(item_id);
  if (!item) return fail("no tray menu item with that id");
  guint keyval = 0;
  unsigned mods = 0;
  if (accelerator) {
    const auto keysym = keysym_for_key(accelerator->key);
    // Returns before anything is changed, so an unknown key leaves the item's present accelerator
    // standing.
    if (!keysym) return fail("the accelerator names a key this system has no symbol for");
    keyval = static_cast<guint>(*keysym);
    // The flags add up: Ctrl with Shift gives 4 | 1 = 5.
    if (accelerator->modifiers & kModifierCtrl) mods |= GDK_CONTROL_MASK;
    if (accelerator->modifiers & kModifierAlt) mods |= GDK_MOD1_MASK;
    if (accelerator->modifiers & kModifierShift) mods |= GDK_SHIFT_MASK;
    if (accelerator->modifiers & kModifierSuper) mods |= GDK_SUPER_MASK;
  }
  // The first use of an item creates an entry with keyval 0, so nothing is removed. The old
  // accelerator must go before the new one is added, or the item would carry both; passing no
  // accelerator therefore just clears it.
  Accelerator& shown = accelerators_[item];
  if (shown.keyval != 0) {
    gtk_widget_remove_accelerator(item, accel_group_, shown.keyval, static_cast<GdkModifierType>(shown.mods));
  }
  shown = {keyval, mods};
  if (keyval != 0) {
    gtk_widget_add_accelerator(item, "activate", accel_group_, keyval, static_cast<GdkModifierType>(mods),
                               GTK_ACCEL_VISIBLE);
  }
  return {};
}

// The picture as a PNG file under a name never used before in this process.
Result<fs::path> IndicatorTray::write_picture(const TrayImage& image) {
  // The pixel buffer is read below by width and height alone, so its size has to be checked first.
  if (!is_whole_tray_image(image)) return fail(kNotWholePicture);
  auto temp = folders_.private_temp();
  if (!temp) return fail(temp.error());
  const fs::path dir = *temp / "tovenix-tray";
  std::error_code error;
  // A folder that already exists is not an error here.
  fs::create_directory(dir, error);
  if (error) return fail("cannot create the tray picture folder: " + error.message());

  // The pixbuf borrows the pixels without copying them, so `image` must live until the unref
  // below. Rows are taken as tightly packed, four bytes a pixel: a picture 32 wide has rows of 128
  // bytes.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                               image.height, image.width * 4, nullptr, nullptr);
  gchar* png = nullptr;
  gsize length = 0;
  GError* gerror = nullptr;
  const bool encoded = gdk_pixbuf_save_to_buffer(pixbuf, &png, &length, "png", &gerror, nullptr);
  g_object_unref(pixbuf);
  if (!encoded) {
    // The message is copied out before clearing the error frees it.
    std::string text = gerror ? gerror->message : "unknown error";
    g_clear_error(&gerror);
    return fail("cannot encode the tray picture: " + text);
  }
  const fs::path path =
      dir / ("tray-" + std::to_string(getpid()) + "-" + std::to_string(++picture_serial_) + ".png");
  auto written = write_file_synced(path, std::string_view(png, length));
  // Freed before the result is checked, so both outcomes release the buffer.
  g_free(png);
  if (!written) return fail("cannot write the tray picture: " + written.error());
  return path;
}

void IndicatorTray::watch_scale() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  // A display may name no primary monitor; the first one then stands in. With no monitor at all
  // the size stays 16.
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  watched_monitor_ = monitor;
  g_signal_connect(monitor, "notify::scale-factor", G_CALLBACK(&IndicatorTray::on_scale_changed), this);
  // The signal tells only of later changes, so the present scale is read once by hand.
  on_scale_changed(G_OBJECT(monitor), nullptr, this);
}

void IndicatorTray::on_scale_changed(GObject* monitor, GParamSpec*, gpointer self) {
  // At scale 2 the size becomes 32; the lower bound of 1 keeps it from falling below 16.
  const int scale = std::max(1, gdk_monitor_get_scale_factor(GDK_MONITOR(monitor)));
  static_cast<IndicatorTray*>(self)->small_icon_size_ = kBaseSmallIconSize * scale;
}

}  // namespace

std::unique_ptr<Tray> make_tray(Platform& platform) { return std::make_unique<IndicatorTray>(*platform.folders); }

}  // namespace tovenix::platform::linux
