/*
 * Wires a core::App to a fake desktop, installs the pins subsystem into it and lets tests drive
 * the result and read it back. The member initialisers do the first half of the wiring, up to
 * ctx_, which comes from the install; the constructor body then sets up the log, monitor, shell
 * and hint recorder. Tests change state through commands or new pins, then look at records,
 * windows, events and hints, which the helpers hand out as copies. The recorder and the fixture
 * share one mutex around the hints, and the pin list has a lock of its own.
 */
#pragma once
// An application on the in-memory desktop with the pin commands: one monitor whose scale the test
// picks (96, 120 or 144 DPI: 1.0, 1.25, 1.5), the test's thread as the main thread, and helpers that
// call commands as a pin's page does and make pins the way the clipboard action does.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "picture/png_encode.h"
#include "core/app.h"
#include "core/dispatcher.h"
#include "core/ops_log.h"
#include "core/tray_menu.h"
#include "capture/capture_service.h"
#include "pins/install.h"
#include "pins/pin_creation.h"
#include "pins/pin_screen.h"
#include "pins/pins_context.h"
#include "pins/pins_subsystem.h"
#include "platform/fake/fake_platform.h"
#include "support/page_calls.h"
#include "support/test_env.h"

namespace tovenix::pins {

// The capture side as far as pins use it: the hints they show, recorded.
class HintRecorder final : public capture::CaptureService {
 public:
  // Borrows the list and its mutex from the fixture, so both have to stay in place as long as
  // hints can arrive.
  explicit HintRecorder(std::vector<std::string>& hints, std::mutex& mutex) : hints_(hints), mutex_(mutex) {}
  bool built() const override { return true; }
  // Takes the same mutex as PinsFixture::hints(), so a test never copies the list while a hint is
  // being added.
  void show_hint(std::string message) override {
    std::lock_guard lock(mutex_);
    hints_.push_back(std::move(message));
  }

 private:
  std::vector<std::string>& hints_;
  std::mutex& mutex_;
};

class PinsFixture : public ::testing::Test {
 protected:
  // The body runs after every member is built, so the pins are already installed when the monitor
  // is added and the shell starts.
  explicit PinsFixture(std::uint32_t dpi = 96) : desktop_(temp_.path()) {
    env_.set("TOVENIX_OPS_LOG", "on");
    // Has to come before ops_log_places, which is handed these folders; set later, the path would
    // miss that call.
    desktop_.folders->paths.executable_dir = temp_.path();
    core::configure_ops_log(core::ops_log_places(*desktop_.folders));
    app_.main_thread_id.set(std::this_thread::get_id());
    monitor_ = platform::MonitorRecord{1, 0, 0, 1920, 1080, dpi};
    desktop_.display->add_monitor(monitor_, {}, true);
    desktop_.display->set_pointer(platform::ScreenPoint{10, 10});
    // A constructor cannot use ASSERT, so a failed start marks the test as failed but the rest of
    // the setup still runs.
    EXPECT_TRUE(desktop_.shell->start({}));
    app_.capture = std::make_unique<HintRecorder>(hints_, mutex_);
  }
  // Gives work already queued on the main loop 20 ms to run while the app still exists. The log
  // setting is not part of the app, so it is reset here instead of passing to the next test.
  ~PinsFixture() override {
    pump_for(std::chrono::milliseconds(20));
    core::stop_tray_icon_refresher();
    core::configure_ops_log({});
  }

  template <class Pred>
  bool pump_until(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return tovenix::testing::pump_until(*desktop_.main_loop, done, limit);
  }
  // The predicate never holds, so only the limit ends the wait and the loop is pumped for the
  // whole span.
  void pump_for(std::chrono::milliseconds span) {
    pump_until([] { return false; }, span);
  }

  // A command as the page of window `label` calls it, waiting for task commands.
  platform::CommandReply call(std::string name, std::string args = "{}", std::string label = "pin-1") {
    return tovenix::testing::call_as_page(app_, registry_, *desktop_.main_loop, std::move(name), std::move(args),
                                          std::move(label));
  }
  // A reply of another kind fails the test without stopping it. Parsing has exceptions turned off,
  // so a body that is not JSON gives a discarded value instead of a throw.
  nlohmann::json call_json(std::string name, std::string args = "{}", std::string label = "pin-1") {
    platform::CommandReply reply = call(std::move(name), std::move(args), std::move(label));
    EXPECT_EQ(reply.kind, platform::CommandReply::Kind::Json) << reply.body;
    return nlohmann::json::parse(reply.body, nullptr, false);
  }

  // Four bytes per pixel, all 200, alpha included: 60 by 40 gives 9600 bytes. Width is widened
  // first so that the product is not computed in 32 bits.
  static std::shared_ptr<const RgbaImage> pixels_of(std::uint32_t width, std::uint32_t height) {
    return std::make_shared<const RgbaImage>(
        RgbaImage{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 200)});
  }
  static std::shared_ptr<const std::string> png_of(std::uint32_t width, std::uint32_t height) {
    auto png = picture::encode_png(*pixels_of(width, height));
    return std::make_shared<const std::string>(png->begin(), png->end());
  }

  // A picture pin of the given pixel size made beside the pointer, as the clipboard action makes one.
  std::string clipboard_picture_pin(std::uint32_t width, std::uint32_t height, platform::ScreenPoint pointer) {
    // The pointer has to be set before placement_at_pointer reads it below.
    desktop_.display->set_pointer(pointer);
    // Read before the pin is made, because the label is predicted from the counter: at 3, the
    // result is "pin-3". This holds only if no other pin is created in between.
    const std::uint64_t number = app_.data.pins.next_pin_id.load();
    create_clipboard_pin(ctx_, ClipboardPin{PinPicture{}, width, height, pixels_of(width, height)},
                         placement_at_pointer(app_.platform));
    return "pin-" + std::to_string(number);
  }

  // Returns a copy made under the lock, so the caller can inspect it after the lock is gone; later
  // changes to the pin do not show in it.
  std::optional<PinRecord> record(std::string_view label) {
    auto pins = app_.data.pins.pins.lock();
    for (const PinRecord& pin : *pins) {
      if (pin.label == label) return pin;
    }
    return std::nullopt;
  }
  // A missing window fails the test and yields a default state, so callers can go on comparing
  // fields without a null check.
  platform::WindowState window(std::string_view label) {
    auto state = desktop_.shell->window_state(label);
    EXPECT_TRUE(state) << "no window " << label;
    return state.value_or(platform::WindowState{});
  }
  std::vector<std::string> hints() {
    std::lock_guard lock(mutex_);
    return hints_;
  }
  std::vector<std::string> events(std::string_view label, std::string_view name) {
    std::vector<std::string> out;
    for (const auto& event : desktop_.shell->events_for(label)) {
      if (event.event == name) out.push_back(event.payload_json);
    }
    return out;
  }

  // Declaration order is construction order and matters here: temp_ gives desktop_ its path,
  // desktop_ and tasks_ go into app_, and registry_ and ctx_ refer into app_. Destruction runs
  // backwards, so the app goes before the desktop and runtime it uses.
  tovenix::testing::ScopedEnv env_;
  tovenix::testing::TempDir temp_;
  platform::fake::FakeDesktop desktop_;
  TaskRuntime tasks_;
  core::App app_{desktop_.platform, tasks_};
  platform::MonitorRecord monitor_;
  std::mutex mutex_;
  std::vector<std::string> hints_;
  core::CommandRegistry& registry_ = app_.commands;
  PinsContext& ctx_ = install_pins(app_);

 private:
  // The install has to fill app.pins before it is dereferenced, and the cast is unchecked: the
  // object there must be a PinsSubsystem.
  static PinsContext& install_pins(core::App& app) {
    install(app, app.commands);
    return static_cast<PinsSubsystem&>(*app.pins).context();
  }
};

// The same desktop with its monitor at 1.5 (144 DPI).
class PinsAtOneAndAHalf : public PinsFixture {
 protected:
  PinsAtOneAndAHalf() : PinsFixture(144) {}
};

}  // namespace tovenix::pins
