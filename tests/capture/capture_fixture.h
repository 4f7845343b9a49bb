#pragma once
// An application on the in-memory desktop with one 200 x 100 monitor of known pixels, the capture and
// mark commands, and helpers that run a capture the way the page does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "capture/capture_commands.h"
#include "capture/capture_session.h"
#include "capture/hint_notice_commands.h"
#include "capture/mark_commands.h"
#include "capture/notices.h"
#include "capture/overlay_window.h"
#include "capture/screen_grabber.h"
#include "capture_test_support.h"
#include "core/app.h"
#include "core/dispatcher.h"
#include "platform/fake/fake_platform.h"
#include "support/service_doubles.h"
#include "support/page_calls.h"
#include "support/test_env.h"

namespace tovenix::capture {

class CaptureFixture : public ::testing::Test {
 protected:
  static constexpr std::int32_t kWidth = 200;
  static constexpr std::int32_t kHeight = 100;

  CaptureFixture() : desktop_(temp_.path()) {
    app_.main_thread_id.set(std::this_thread::get_id());
    tovenix::testing::install_service_doubles(app_, services_);
    monitor_.width = kWidth;
    monitor_.height = kHeight;
    monitor_.handle = 1;
    desktop_.display->add_monitor(monitor_, {}, true);
    desktop_.display->set_pointer(platform::ScreenPoint{10, 10});
    EXPECT_TRUE(desktop_.shell->start({}));
    services_.get_cursor_monitor_geometry = [this](core::App&) { return grabber_.get_cursor_monitor_geometry(); };
    services_.show_notice = [](core::App& a, Notice n) { show_notice(a, std::move(n)); };
    services_.close_capture_for_notice = [this](core::App&) { close_capture(host_, false); };
    EXPECT_TRUE(add_capture_commands(registry_, host_));
    EXPECT_TRUE(add_mark_commands(registry_));
    EXPECT_TRUE(add_hint_and_notice_commands(registry_));
  }
  ~CaptureFixture() override {
    // Let the capture's short threads finish before the application goes.
    pump_for(std::chrono::milliseconds(30));
  }

  // Pumps the main loop until `done()` holds. Meanwhile the overlay's page loads as a real one does:
  // a fresh overlay window's page says it listens, and the page says it took in each capture it hears
  // of, unless the test holds either back (`page_loads_`, `page_answers_`).
  template <class Pred>
  bool pump_until(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return tovenix::testing::pump_until(
        *desktop_.main_loop,
        [&] {
          if (page_loads_) page_says_it_listens();
          if (page_loads_ && page_answers_) page_takes_in_captures();
          return done();
        },
        limit);
  }
  // Only a page that was loaded can say so.
  void page_says_it_listens() {
    const std::optional<platform::WindowState> overlay = desktop_.shell->window_state("capture");
    if (overlay && overlay->page_loaded && !app_.data.capture.overlay_page.listening) {
      ASSERT_EQ(call("overlay_page_ready").body, "null");
    }
  }
  // The page's word on each "capture-began" it has not answered yet.
  void page_takes_in_captures() {
    for (const std::string& generation : events("capture-began")) {
      if (!captures_taken_in_.insert(generation).second) continue;
      ASSERT_EQ(call("capture_heard", R"({"generation":)" + generation + "}").body, "null");
    }
  }
  void pump_for(std::chrono::milliseconds span) {
    pump_until([] { return false; }, span);
  }

  // Answers a page command as the dispatcher does, waiting for task commands.
  platform::CommandReply call(std::string name, std::string args = "{}", std::string label = "capture") {
    return tovenix::testing::call_as_page(app_, registry_, *desktop_.main_loop, std::move(name), std::move(args),
                                          std::move(label));
  }

  bool has_session() { return app_.data.capture.session.lock()->has_value(); }

  // Presses the capture shortcut and waits until the frozen frame is installed.
  // Opens a capture and waits until its page heard that the picture is ready (the frame is on the
  // screen a little earlier, before the snap targets are in).
  void open_capture() {
    trigger_capture(host_);
    const std::string generation = std::to_string(app_.data.capture.capture_generation.load());
    ASSERT_TRUE(pump_until([&] {
      const std::vector<std::string> ready = events("preview-ready");
      return has_session() && std::find(ready.begin(), ready.end(), generation) != ready.end();
    })) << "the frame was never installed";
  }
  // Opens a capture and commits the stage rectangle on a stage as large as the monitor.
  void commit(int x, int y, int width, int height) {
    open_capture();
    auto reply = call("commit_selection", "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
                                              ",\"width\":" + std::to_string(width) + ",\"height\":" +
                                              std::to_string(height) + ",\"stageWidth\":200,\"stageHeight\":100}");
    ASSERT_EQ(reply.body, "null");
  }

  // The monitor's pixels inside a rectangle.
  CapturedImage screen_region(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    const std::vector<std::uint8_t> all = desktop_.display->pixels(monitor_.handle);
    CapturedImage region{width, height, {}};
    for (std::uint32_t row = 0; row < height; ++row) {
      const auto* from = all.data() + ((y + row) * kWidth + x) * 4;
      region.pixels.insert(region.pixels.end(), from, from + width * 4);
    }
    return region;
  }

  // The picture on the clipboard, decoded from its PNG as a program reads it.
  std::optional<CapturedImage> clipboard_picture() {
    auto png = desktop_.clipboard->read_bytes(platform::kPngFormat, std::chrono::seconds(1));
    if (!png || !*png) return std::nullopt;
    auto decoded = testing::decode_with_libpng(std::vector<std::uint8_t>((*png)->begin(), (*png)->end()));
    if (!decoded) return std::nullopt;
    return decoded->image;
  }

  // The clip files in the private clipboard folder.
  std::vector<std::filesystem::path> clip_files() const {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    const auto folder = desktop_.folders->private_temp().value() / "tovenix-clipboard";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) found.push_back(entry.path());
    return found;
  }

  std::vector<std::string> events(std::string_view name) const {
    std::vector<std::string> payloads;
    for (const auto& event : desktop_.shell->events_for("capture")) {
      if (event.event == name) payloads.push_back(event.payload_json);
    }
    return payloads;
  }

  bool page_loads_ = true;
  bool page_answers_ = true;
  std::set<std::string> captures_taken_in_;
  testing::LogCapture log_;
  tovenix::testing::TempDir temp_;
  platform::fake::FakeDesktop desktop_;
  TaskRuntime tasks_;
  tovenix::testing::ServiceDoubles services_;
  core::App app_{desktop_.platform, tasks_};
  platform::MonitorRecord monitor_;
  ScreenGrabber grabber_{*desktop_.display};
  CaptureHost host_{app_, grabber_, [] { return std::vector<WindowCandidate>{}; }};
  core::CommandRegistry registry_;
};

}  // namespace tovenix::capture
