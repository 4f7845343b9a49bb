/*
 * Builds the tray menu, keeps its texts, enabled states and icon picture in step with the program,
 * and turns a chosen item into an action. The item id ties these together: creation sets it,
 * refreshes address items by it, and the event handler maps it to an action slot or a menu-only
 * command. Changes to an existing tray go through the main thread, while state is read and
 * pictures are drawn on the calling thread. The icon variant last chosen is shared process-wide,
 * so creation and the background refresher can agree on whether anything needs redrawing.
 */
#include "core/tray_menu.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "base/lock.h"
#include "base/panic.h"
#include "base/thread.h"
#include "core/app_actions.h"
#include "core/main_thread.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "core/shortcuts.h"
#include "core/startup.h"
#include "core/tray_picture.h"
#include "core/ui_language.h"

namespace tovenix::core {
namespace {

using platform::TrayMenuEntry;

// Also sets how late a waiting refresher notices that the program is quitting, since setting
// `quitting` does not wake it.
constexpr std::chrono::seconds kRefresherPeriod{2};

struct Label {
  std::string_view english;
  std::string_view chinese;
};

// Indexed by TrayText.
constexpr std::array<Label, 12> kTrayLabels = {{
    {"Capture", "截图"},
    {"Pin from Clipboard", "从剪贴板贴图"},
    {"Restore Last Pin", "恢复上一张贴图"},
    {"Hide All Pins", "隐藏全部贴图"},
    {"✓ Show All Pins", "✓ 显示全部贴图"},
    {"Close All Pins", "关闭全部贴图"},
    {"Settings…", "设置…"},
    {"Disable Global Shortcuts", "停用全局快捷键"},
    {"✓ Enable Global Shortcuts", "✓ 启用全局快捷键"},
    {"User Guide", "使用说明"},
    {"Show Welcome Tour", "显示欢迎引导"},
    {"Quit Tovenix", "退出 Tovenix"},
}};

// The index is the action slot, so this order must match the slots of ShortcutSet and not the
// order on screen: the menu places slot 4 above slot 3.
constexpr std::array<std::string_view, kShortcutSlots> kSlotItems = {"capture",        "pin",         "restore-pin",
                                                                     "close-all-pins", "toggle-pins", "settings"};

// The icon refresher and the variant shown are process-wide. They are never freed: the refresher may
// still be waiting when the process ends.
struct TrayProcessState {
  // Index into `kTrayVariantSizes` of the picture chosen last; it is stored before the tray has
  // taken that picture.
  Locked<std::uint8_t> variant{kUnknownTrayVariant};
  std::atomic<bool> refresher_started{false};
  // Guards `refresher_stop` and `refresher`; the variant has its own lock.
  std::mutex refresher_mutex;
  std::condition_variable refresher_wake;
  bool refresher_stop = false;
  std::optional<Thread> refresher;
};

TrayProcessState& tray_state() {
  static auto* state = new TrayProcessState();
  return *state;
}

// An absent binding and one that does not parse both give no accelerator, so a bad binding text
// never keeps the menu from being built.
std::optional<platform::KeyCombination> accelerator_of(const std::optional<std::string>& binding) {
  if (!binding) return std::nullopt;
  auto combination = platform::parse_key_combination(*binding);
  if (!combination) return std::nullopt;
  return std::move(*combination);
}

std::string text_of(TrayText text, UiLanguage language) { return std::string(tray_label(text, language)); }

// The round number ties the two log events of one quit together. `quitting` is set before anything
// else, so the refresher stops touching the icon as early as possible.
void quit(App& app) {
  const std::uint64_t round = app.next_round();
  app.quitting.exchange(true);
  write_ops_event("quit", OpsFields().number("round", round).text("stage", "received"));
  request_exit(app, 0);
  write_ops_event("quit", OpsFields().number("round", round).text("stage", "requested"));
}

void show_user_guide(App& app) {
  app.docs->show_user_guide_window_on_main(std::nullopt);
}

void show_tour(App& app) {
  app.docs->show_tour_window_on_main();
}

}  // namespace

// The enum value is used as an index without a check, so `TrayText` and `kTrayLabels` must keep
// the same order: ShowPins is 4 and picks "✓ Show All Pins". A language other than ZhCn reads
// English.
std::string_view tray_label(TrayText text, UiLanguage language) {
  const Label& label = kTrayLabels[static_cast<std::size_t>(text)];
  return language == UiLanguage::ZhCn ? label.chinese : label.english;
}

std::string_view tray_item_for_slot(std::size_t slot) { return slot < kSlotItems.size() ? kSlotItems[slot] : ""; }

// The three items that act on existing pins start disabled, and the two toggles start with their
// "hide" and "disable" texts; `refresh_tray_menu` later brings them in line with the real state.
std::vector<TrayMenuEntry> build_tray_menu(const ShortcutSet& registered, UiLanguage language) {
  const auto item = [&](std::size_t slot, TrayText text, bool enabled) {
    return TrayMenuEntry::item(std::string(kSlotItems[slot]), text_of(text, language), enabled,
                               accelerator_of(registered.bindings[slot]));
  };
  const auto plain = [&](std::string_view id, TrayText text) {
    return TrayMenuEntry::item(std::string(id), text_of(text, language), true);
  };
  return {
      item(0, TrayText::Capture, true),
      item(1, TrayText::Pin, true),
      item(2, TrayText::RestorePin, false),
      item(4, TrayText::HidePins, false),
      item(3, TrayText::CloseAllPins, false),
      TrayMenuEntry::make_separator(),
      item(5, TrayText::Settings, true),
      plain("toggle-shortcuts", TrayText::DisableShortcuts),
      TrayMenuEntry::make_separator(),
      plain("user-guide", TrayText::UserGuide),
      plain("show-welcome-tour", TrayText::ShowWelcomeTour),
      plain("quit", TrayText::Quit),
  };
}

// `load_tray_icon` has already recorded the variant, so the refresh after creation redraws only if
// the small-icon size changed in between. When creation fails, the refresher is never started. The
// item handler keeps a reference to `app`, which must outlive the tray.
Status create_tray(App& app, const ShortcutSet& registered, UiLanguage language) {
  platform::TraySpec spec;
  spec.id = std::string(kTrayIconId);
  spec.tooltip = std::string(kTrayTooltip);
  spec.menu = build_tray_menu(registered, language);
  spec.image = load_tray_icon(app);
  spec.on_item = [&app](const std::string& item_id) { on_tray_menu_event(app, item_id); };
  if (auto created = app.platform.tray->create(std::move(spec)); !created) return created;
  refresh_tray_icon(app);
  spawn_tray_icon_refresher(app);
  return {};
}

bool tray_items_recorded(App& app) { return app.platform.tray && app.platform.tray->has_icon(kTrayIconId); }

platform::TrayImage load_tray_icon(App& app) {
  const int variant = tray_icon_variant_for(app.platform.tray->small_icon_size());
  tray_state().variant.set(static_cast<std::uint8_t>(variant));
  return draw_tray_picture(kTrayVariantSizes[variant]);
}

// The state is read here, on the calling thread, and copied into the work, so the whole menu is
// updated from one set of values even if the work runs later.
void refresh_tray_menu(App& app) {
  if (!tray_items_recorded(app)) return;
  const bool kept = app.pins->has_restorable_pin();
  const bool any_pin = app.pins->open_pin_count() > 0;
  const bool hidden = app.pins->pins_hidden();
  const bool paused = app.data.core.shortcuts_paused.load();
  const UiLanguage language = resolve_ui_language(app.data.core.prefs, *app.platform.locale);

  // Each change is its own request; one that fails leaves the others to be made.
  (void)run_on_main(app, [&app, kept, any_pin, hidden, paused, language] {
    platform::Tray& tray = *app.platform.tray;
    (void)tray.set_item_enabled("restore-pin", kept);
    (void)tray.set_item_enabled("toggle-pins", any_pin);
    (void)tray.set_item_enabled("close-all-pins", any_pin);
    // Every item except the two separators is retitled on each refresh, so a language change needs
    // no path of its own.
    const std::array<std::pair<std::string_view, TrayText>, 10> texts = {{
        {"capture", TrayText::Capture},
        {"pin", TrayText::Pin},
        {"restore-pin", TrayText::RestorePin},
        {"toggle-pins", hidden ? TrayText::ShowPins : TrayText::HidePins},
        {"close-all-pins", TrayText::CloseAllPins},
        {"settings", TrayText::Settings},
        {"toggle-shortcuts", paused ? TrayText::EnableShortcuts : TrayText::DisableShortcuts},
        {"user-guide", TrayText::UserGuide},
        {"show-welcome-tour", TrayText::ShowWelcomeTour},
        {"quit", TrayText::Quit},
    }};
    for (const auto& [id, text] : texts) (void)tray.set_item_text(id, tray_label(text, language));
  });
}

// A run that finds the variant unchanged reads the size and one locked byte, and nothing more.
void refresh_tray_icon(App& app) {
  const int variant = tray_icon_variant_for(app.platform.tray->small_icon_size());
  {
    // The new variant is claimed under the lock, so a second caller arriving meanwhile returns at
    // once. The lock ends with this block because drawing and waiting for the main thread can take
    // long. For example, with 1 shown and 2 now fitting, 2 is stored first and replaced by 255 if
    // the tray refuses the picture.
    auto shown = tray_state().variant.lock();
    if (*shown == variant) return;
    *shown = static_cast<std::uint8_t>(variant);
  }
  const platform::TrayImage picture = draw_tray_picture(kTrayVariantSizes[variant]);
  auto changed = run_on_main_for_outcome(app, [&app, picture]() -> Status {
    // Checked inside the work, since the icon may have gone by the time the main thread gets to
    // it.
    if (!app.platform.tray->has_icon(kTrayIconId)) return fail("the tray icon is gone");
    return app.platform.tray->set_image(kTrayIconId, picture);
  });
  // Marked unknown, the variant is tried again at the next run.
  if (!changed) tray_state().variant.set(kUnknownTrayVariant);
}

void spawn_tray_icon_refresher(App& app) {
  TrayProcessState& state = tray_state();
  // The exchange lets only the first of several callers start a thread; the flag stays set until
  // `stop_tray_icon_refresher` clears it.
  if (state.refresher_started.exchange(true)) return;
  auto thread = spawn_thread([&app] { run_tray_icon_refresher(app); });
  if (!thread) panic("failed to spawn thread");
  std::lock_guard lock(state.refresher_mutex);
  state.refresher = std::move(*thread);
}

void run_tray_icon_refresher(App& app) {
  TrayProcessState& state = tray_state();
  for (;;) {
    {
      std::unique_lock lock(state.refresher_mutex);
      // True means a stop was asked for, false that the period ran out and the icon is due for a
      // check. The predicate also catches a stop set before the wait began and ignores spurious
      // wake-ups.
      if (state.refresher_wake.wait_for(lock, kRefresherPeriod, [&] { return state.refresher_stop; })) return;
    }
    // Once the program is quitting its services are being taken down: the icon is not touched again.
    if (app.quitting.load()) return;
    refresh_tray_icon(app);
  }
}

// The handle is moved out under the lock but joined outside it, because the refresher needs the
// same mutex to wake and see the stop flag; joining while holding it would deadlock. The flags are
// reset only after the join, so the old thread cannot miss the stop and a later spawn starts
// afresh. A refresh under way is waited for.
void stop_tray_icon_refresher() {
  TrayProcessState& state = tray_state();
  std::optional<Thread> thread;
  {
    std::lock_guard lock(state.refresher_mutex);
    state.refresher_stop = true;
    thread = std::exchange(state.refresher, std::nullopt);
  }
  state.refresher_wake.notify_all();
  if (thread) thread->join();
  {
    std::lock_guard lock(state.refresher_mutex);
    state.refresher_stop = false;
  }
  state.refresher_started = false;
  state.variant.set(kUnknownTrayVariant);
}

std::uint8_t shown_tray_icon_variant() { return tray_state().variant.get(); }

void on_tray_menu_event(App& app, std::string_view item_id) {
  // The position of a matching id is the slot to run: "toggle-pins" is found at 4 and runs action
  // 4, as its shortcut would.
  for (std::size_t slot = 0; slot < kSlotItems.size(); ++slot) {
    if (item_id == kSlotItems[slot]) return run_app_action(app, slot);
  }
  if (item_id == "toggle-shortcuts") return toggle_global_shortcuts(app);
  if (item_id == "user-guide") return show_user_guide(app);
  if (item_id == "show-welcome-tour") return show_tour(app);
  if (item_id == "quit") return quit(app);
}

bool tray_host_present(App& app) { return app.platform.tray && app.platform.tray->host_present(); }

void log_missing_tray_host(App& app) {
  if (!tray_host_present(app)) write_ops_event("tray", OpsFields().text("action", "host").flag("present", false));
}

Status set_tray_item_accelerator(App& app, std::string_view item_id, const std::optional<std::string>& text) {
  // The id is copied and the binding parsed before the hand-over, so the work owns what it uses on
  // the main thread.
  return run_on_main_for_outcome(app, [&app, id = std::string(item_id), accelerator = accelerator_of(text)] {
    return app.platform.tray->set_item_accelerator(id, accelerator);
  });
}

}  // namespace tovenix::core
