#pragma once
// The tray icon and its menu: the program's permanent presence. The menu runs the six app actions,
// pauses or resumes the global shortcuts, opens the user guide and the welcome tour, and quits. Its
// texts follow the interface language and the program's state; the icon's picture follows the display's
// small-icon size, which a background thread checks every 2 s.
//
// The tray is a main-thread service: `create_tray` and `on_tray_menu_event` run there, and the other
// operations hand their changes to the main thread when called elsewhere.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/app.h"
#include "core/prefs.h"
#include "core/shortcut_set.h"
#include "platform/tray.h"

namespace tovenix::core {

inline constexpr std::string_view kTrayIconId = "menu";
inline constexpr std::string_view kTrayTooltip = "Tovenix";
// The icon variant while none is known to be shown.
inline constexpr std::uint8_t kUnknownTrayVariant = 255;

// The texts of the menu; a few items read differently by state.
enum class TrayText {
  Capture,
  Pin,
  RestorePin,
  HidePins,  // toggle-pins while the pins are shown
  ShowPins,  // toggle-pins while they are hidden
  CloseAllPins,
  Settings,
  DisableShortcuts,  // toggle-shortcuts while the shortcuts are active
  EnableShortcuts,   // toggle-shortcuts while they are paused
  UserGuide,
  ShowWelcomeTour,
  Quit,
};

std::string_view tray_label(TrayText text, UiLanguage language);

// The menu item of an action slot: 0 "capture", 1 "pin", 2 "restore-pin", 3 "close-all-pins",
// 4 "toggle-pins", 5 "settings".
std::string_view tray_item_for_slot(std::size_t slot);

// The twelve entries at creation, with the registered bindings as accelerators.
std::vector<platform::TrayMenuEntry> build_tray_menu(const ShortcutSet& registered, UiLanguage language);

// Builds the menu and the icon, shows the variant that fits the small-icon size and starts the icon
// refresher. The error is the tray's, and fails the set-up step.
Status create_tray(App& app, const ShortcutSet& registered, UiLanguage language);

// Whether the menu's items exist; before that, refreshing the menu does nothing.
bool tray_items_recorded(App& app);

// The picture for the icon at start-up, of the variant that fits the small-icon size now.
platform::TrayImage load_tray_icon(App& app);

// Sets the enabled states and texts of the items from the current state and language. Any thread.
void refresh_tray_menu(App& app);

// Shows the variant that fits the small-icon size now; does nothing when it is already shown.
void refresh_tray_icon(App& app);

// Starts the refresher thread, once per process: every 2 s it runs refresh_tray_icon, until the program
// is quitting.
void spawn_tray_icon_refresher(App& app);
void run_tray_icon_refresher(App& app);
// Ends the refresher thread and forgets the shown variant, for an application handle that ends before
// the process does (the program's own handle never ends, so only tests call this).
void stop_tray_icon_refresher();
// The variant now shown, or kUnknownTrayVariant.
std::uint8_t shown_tray_icon_variant();

// The menu's handler: runs the item's action. An unknown id does nothing.
void on_tray_menu_event(App& app, std::string_view item_id);

// Whether a notification area shows the icon and its menu. Without one, the pages that send the user to
// the menu say how to reach what it holds, and the settings window offers Quit. Main thread.
bool tray_host_present(App& app);

// Logs, once per start, that no notification area shows the icon. The user hears of it where the tray
// is named: the welcome tour, which a first start opens, and the user guide.
void log_missing_tray_host(App& app);

// Shows a binding text as the accelerator of a menu item; none, or a text that is no key combination,
// clears it. The error is the tray's.
Status set_tray_item_accelerator(App& app, std::string_view item_id, const std::optional<std::string>& text);

}  // namespace tovenix::core
