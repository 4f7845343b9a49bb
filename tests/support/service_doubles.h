/*
 * The doubles stand in for six subsystem services of an `App` and pass calls on to functions that
 * a test supplies in one `ServiceDoubles`. Each double holds references to the `App` and to that
 * struct and reads a slot when it is called, so a slot filled or replaced after installation takes
 * effect at the next call. Overrides with an empty slot mostly fall back to the interface's own
 * implementation; a few do nothing or answer from `AppData`. Three entries run their slot on a
 * detached thread, the others on the caller's thread. State that other code reads, such as open
 * pins and update status, stays in `AppData` and not in the doubles.
 */
#pragma once
// Test doubles of the subsystem interfaces on `App`, one slot per entry. A test fills the slots it
// needs; an entry whose slot is empty behaves as the absent subsystem does, and a subsystem none of
// whose slots is filled is absent (its `built()` is false).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/thread.h"
#include "core/app.h"

namespace tovenix::testing {

using core::App;
using core::Prefs;
using core::ShortcutSet;

// The slots get the `App` as an argument where they need it, so a test's lambda can reach
// `AppData` without capturing the application. The doubles see this struct as const: a slot
// changes only when the test assigns it.
struct ServiceDoubles {
  // Screen capture and capture session.
  std::function<void(App&)> trigger_capture;
  std::function<void(App&, std::string message)> show_hint;
  std::function<void(App&, capture::Notice notice)> show_notice;
  std::function<std::optional<capture::OverlayTarget>(App&)> get_cursor_monitor_geometry;
  // `mode` is the numeric value of `capture::OverlayMode`, cast by the double before the call.
  std::function<void(App&, std::optional<capture::OverlayTarget> target, int mode)> show_capture_window;
  std::function<void(App&)> close_capture_for_notice;

  // Pins.
  std::function<void(App&)> pin_from_clipboard;
  // Runs on a detached thread, like `pin_from_clipboard`, so a test must wait for its effect and
  // guard whatever the function shares with the test's thread.
  std::function<void(App&)> restore_last_pin;
  std::function<void(App&, std::size_t count)> close_all_pins_on_main;
  // `hide` true asks for the pins to be hidden, the reverse of what the name suggests. The double
  // only forwards it, so `pins_hidden()` changes only if this function writes the flag in
  // `AppData::pins`.
  std::function<Status(App&, bool hide)> set_pins_visible;
  std::function<void(App&, bool pressed)> handle_click_through_shortcut;
  // Which open pins (in `AppData::pins`) let clicks through; none while empty.
  std::function<bool(const pins::PinRecord&)> pin_is_click_through;

  // Long capture.
  std::function<void(App&)> apply_long_scroll_pass_on_main;
  std::function<void(App&)> clear_long_scroll_pass_on_main;

  // Recording.
  std::function<void(App&)> open_microphone_settings;

  // Settings window and self-update.
  std::function<void(App&)> open_settings_window;
  std::function<std::optional<std::string>()> build_update_manifest_url;
  // Called on a detached thread, not on the thread that starts the checker.
  std::function<void(App&)> run_update_checker;
  std::function<std::string()> update_host_name;

  // Documents, welcome tour and user guide.
  std::function<void(App&)> show_tour_window_on_main;
  std::function<void(App&, std::optional<std::string> source_label)> show_user_guide_window_on_main;
};

namespace doubles_detail {

class Capture final : public capture::CaptureService {
 public:
  Capture(App& app, const ServiceDoubles& s) : app_(app), s_(s) {}
  // One filled slot is enough, and the answer is worked out anew at each call, so it follows slots
  // filled or emptied later.
  bool built() const override {
    return s_.trigger_capture || s_.show_hint || s_.show_notice || s_.get_cursor_monitor_geometry ||
           s_.show_capture_window || s_.close_capture_for_notice;
  }
  void trigger_capture() override {
    // The qualified call reaches the interface's own implementation; an unqualified one would come
    // back to this override and recurse without end.
    if (!s_.trigger_capture) return CaptureService::trigger_capture();
    s_.trigger_capture(app_);
  }
  void show_hint(std::string message) override {
    if (!s_.show_hint) return CaptureService::show_hint(std::move(message));
    // The message is moved on only one path: the fallback above has already returned when its slot
    // is empty.
    s_.show_hint(app_, std::move(message));
  }
  void show_notice(capture::Notice notice) override {
    if (!s_.show_notice) return CaptureService::show_notice(std::move(notice));
    s_.show_notice(app_, std::move(notice));
  }
  std::optional<capture::OverlayTarget> cursor_monitor_geometry() override {
    if (!s_.get_cursor_monitor_geometry) return CaptureService::cursor_monitor_geometry();
    return s_.get_cursor_monitor_geometry(app_);
  }
  void show_capture_window(std::optional<capture::OverlayTarget> target, capture::OverlayMode mode) override {
    if (!s_.show_capture_window) return CaptureService::show_capture_window(target, mode);
    s_.show_capture_window(app_, target, static_cast<int>(mode));
  }
  void close_capture_for_notice() override {
    // An empty slot makes this a no-op, with no call to the base class.
    if (s_.close_capture_for_notice) s_.close_capture_for_notice(app_);
  }

 private:
  App& app_;
  const ServiceDoubles& s_;
};

class Pins final : public pins::PinService {
 public:
  Pins(App& app, const ServiceDoubles& s) : app_(app), s_(s) {}
  bool built() const override {
    return s_.pin_from_clipboard || s_.restore_last_pin || s_.close_all_pins_on_main || s_.set_pins_visible ||
           s_.handle_click_through_shortcut || s_.pin_is_click_through;
  }
  // The threads take their own copy of the entry: the test may replace it while they start.
  void start_pin_from_clipboard() override {
    if (!s_.pin_from_clipboard) return PinService::start_pin_from_clipboard();
    // `app` binds to the `App` itself and not to this double's member, so the thread doesn't
    // depend on the double, but the `App` must still exist while `run` works.
    spawn_detached([&app = app_, run = s_.pin_from_clipboard] { run(app); });
  }
  void start_restore_last_pin() override {
    if (!s_.restore_last_pin) return PinService::start_restore_last_pin();
    spawn_detached([&app = app_, run = s_.restore_last_pin] { run(app); });
  }
  // The pins a test opens, hides or keeps for restoring are in `AppData::pins`; the answers read them
  // there, as the subsystem does, whichever entries the test fills.
  std::size_t open_pin_count() const override { return app_.data.pins.pins.lock()->size(); }
  bool pins_hidden() const override { return app_.data.pins.pins_hidden.load(); }
  bool has_restorable_pin() const override { return app_.data.pins.restore.lock()->has_value(); }
  bool any_click_through() const override {
    // With no predicate the answer is false even when pins are open, and the lock isn't taken.
    if (!s_.pin_is_click_through) return false;
    auto pins = app_.data.pins.pins.lock();
    // The predicate runs with the pin list locked, so it should judge by the record it is given
    // and not lock the list again. The search stops at the first match, and an empty list gives
    // false.
    return std::ranges::any_of(*pins, s_.pin_is_click_through);
  }
  // Keeps the count asked about, as the subsystem does, before the test's entry runs.
  void close_all_pins_on_main(std::size_t count) override {
    if (!s_.close_all_pins_on_main) return PinService::close_all_pins_on_main(count);
    // Stored before the slot runs so that the slot can already read it: a call with 3 leaves 3
    // pending and then passes 3. With an empty slot the pending count isn't touched here.
    app_.data.pins.close_all_pending.store(count);
    s_.close_all_pins_on_main(app_, count);
  }
  Status set_pins_visible(bool hide) override {
    if (!s_.set_pins_visible) return PinService::set_pins_visible(hide);
    return s_.set_pins_visible(app_, hide);
  }
  void handle_click_through_shortcut(bool pressed) override {
    if (!s_.handle_click_through_shortcut) return PinService::handle_click_through_shortcut(pressed);
    s_.handle_click_through_shortcut(app_, pressed);
  }
 private:
  App& app_;
  const ServiceDoubles& s_;
};

class LongCapture final : public longcap::LongCaptureService {
 public:
  LongCapture(App& app, const ServiceDoubles& s) : app_(app), s_(s) {}
  // Both slots are required here, unlike in the other doubles. With only one filled this is false,
  // though a direct call to that entry still runs its slot.
  bool built() const override { return s_.apply_long_scroll_pass_on_main && s_.clear_long_scroll_pass_on_main; }
  void apply_scroll_pass_on_main() override {
    if (!s_.apply_long_scroll_pass_on_main) return LongCaptureService::apply_scroll_pass_on_main();
    s_.apply_long_scroll_pass_on_main(app_);
  }
  void clear_scroll_pass_on_main() override {
    if (!s_.clear_long_scroll_pass_on_main) return LongCaptureService::clear_scroll_pass_on_main();
    s_.clear_long_scroll_pass_on_main(app_);
  }

 private:
  App& app_;
  const ServiceDoubles& s_;
};

class Recording final : public record::RecordingService {
 public:
  Recording(App& app, const ServiceDoubles& s) : app_(app), s_(s) {}
  // The cast is needed because `std::function` converts to bool only explicitly, and a return
  // statement isn't a context that applies such a conversion, as `||` and `&&` are.
  bool built() const override { return static_cast<bool>(s_.open_microphone_settings); }
  void open_microphone_settings() override {
    if (s_.open_microphone_settings) s_.open_microphone_settings(app_);
  }

 private:
  App& app_;
  const ServiceDoubles& s_;
};

class Settings final : public settings::SettingsService {
 public:
  Settings(App& app, const ServiceDoubles& s) : app_(app), s_(s) {}
  bool built() const override {
    return s_.open_settings_window || s_.run_update_checker || s_.build_update_manifest_url || s_.update_host_name;
  }
  void open_settings_window() override {
    if (!s_.open_settings_window) return SettingsService::open_settings_window();
    s_.open_settings_window(app_);
  }
  void start_update_checker() override {
    if (!s_.run_update_checker) return SettingsService::start_update_checker();
    // The slot is copied on the calling thread before the new one starts, so replacing it
    // afterwards doesn't affect a checker already launched.
    spawn_detached([&app = app_, run = s_.run_update_checker] { run(app); });
  }
  std::optional<std::string> update_manifest_url() override {
    return s_.build_update_manifest_url ? s_.build_update_manifest_url() : SettingsService::update_manifest_url();
  }
  std::string update_host_name() override {
    return s_.update_host_name ? s_.update_host_name() : SettingsService::update_host_name();
  }
  // The update state a test reads is in `AppData::settings`; it is written there as the subsystem does.
  void prepare_update_state(bool auto_checks_on, bool configured) override {
    // With all four settings slots empty the update state keeps whatever it held before.
    if (!built()) return;
    // Each lock is a temporary released at the end of its statement, so the two are never held
    // together; a reader on another thread can see the new times with the old status.
    app_.data.settings.update_times.lock()->auto_checks_on = auto_checks_on;
    app_.data.settings.update_status.lock()->kind =
        configured ? settings::UpdateStatusKind::Idle : settings::UpdateStatusKind::NotConfigured;
  }

 private:
  App& app_;
  const ServiceDoubles& s_;
};

class Documents final : public docs::DocumentService {
 public:
  Documents(App& app, const ServiceDoubles& s) : app_(app), s_(s) {}
  bool built() const override { return s_.show_tour_window_on_main || s_.show_user_guide_window_on_main; }
  void show_tour_window_on_main() override {
    if (!s_.show_tour_window_on_main) return DocumentService::show_tour_window_on_main();
    s_.show_tour_window_on_main(app_);
  }
  void show_user_guide_window_on_main(std::optional<std::string> source_label) override {
    if (!s_.show_user_guide_window_on_main) return DocumentService::show_user_guide_window_on_main(source_label);
    s_.show_user_guide_window_on_main(app_, std::move(source_label));
  }

 private:
  App& app_;
  const ServiceDoubles& s_;
};

}  // namespace doubles_detail

// Puts doubles that read `slots` into `app`; `slots` must outlive the application's use of them.
inline void install_service_doubles(App& app, const ServiceDoubles& slots) {
  // The assignments destroy any services the application held before, so pointers to those become
  // invalid. The `App` owns the doubles, which refer back to it. `slots` must be a named object: a
  // temporary would bind to the const reference and be gone once the call's statement ends.
  app.capture = std::make_unique<doubles_detail::Capture>(app, slots);
  app.pins = std::make_unique<doubles_detail::Pins>(app, slots);
  app.longcap = std::make_unique<doubles_detail::LongCapture>(app, slots);
  app.record = std::make_unique<doubles_detail::Recording>(app, slots);
  app.settings = std::make_unique<doubles_detail::Settings>(app, slots);
  app.docs = std::make_unique<doubles_detail::Documents>(app, slots);
}

}  // namespace tovenix::testing
