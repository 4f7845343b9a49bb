#pragma once
// Monitors with known pixels for tests. Every service call and every setter may come from any thread.
// Sources follow the real rules: the first read of a rectangle gives a picture, a later read of the
// same rectangle gives "no new frame" until the monitor's pixels are set again.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace tovenix::platform::fake {

class FakeDisplay final : public Display {
 public:
  FakeDisplay();

  // Adds a monitor; without pixels it shows pattern_pixels(width, height, handle).
  void add_monitor(const MonitorRecord& record, std::vector<std::uint8_t> rgba = {}, bool primary = false);
  void remove_monitors();
  // What a monitor shows (empty for an unknown handle).
  std::vector<std::uint8_t> pixels(std::uint64_t handle) const;
  // Replaces what a monitor shows; sources see a new frame.
  void set_pixels(std::uint64_t handle, std::vector<std::uint8_t> rgba);
  void set_pointer(std::optional<ScreenPoint> point);
  // Called after each set_pointer, on the setter's thread, outside the display's lock: the fake pointer
  // watch hears the pointer move so. A later call replaces the listener.
  void on_pointer_set(std::function<void(std::optional<ScreenPoint>)> listener);
  // The work area of a monitor; none (the default) makes it the whole monitor.
  void set_work_area(std::uint64_t handle, std::optional<DesktopRect> area);
  void set_secure_desktop(bool shown);
  void set_caps(CaptureCaps caps);

  // Makes opening a source of `kind` fail with `failure` until cleared (none clears).
  void fail_open(SourceKind kind, std::optional<StepFailure> failure);
  // Makes grab_once fail with `text` until cleared.
  void fail_grab_once(std::optional<std::string> text);
  // Makes reads of open and later sources fail with `text` until cleared.
  void fail_reads(std::optional<std::string> text);
  // While set, sources answer every read with "no new frame".
  void withhold_frames(bool withhold);

  // Acts as the system after a change of the monitors or the screen size: calls the handler given to
  // watch_display_changes, if any, on the calling thread (the test's main thread).
  void simulate_display_change(std::int32_t width, std::int32_t height);

  // How many sources of `kind` were opened, and how many are open now.
  std::size_t opened(SourceKind kind) const;
  std::size_t open_now() const;
  std::size_t grab_once_calls() const;
  std::size_t reads() const;
  // How many times the pointer's place was asked for.
  std::size_t pointer_reads() const;

  // A deterministic picture: every pixel differs from its neighbours, alpha 255.
  static std::vector<std::uint8_t> pattern_pixels(std::int32_t width, std::int32_t height, std::uint64_t seed);

  std::vector<MonitorRecord> monitors() override;
  std::optional<MonitorRecord> primary_monitor() override;
  std::optional<ScreenPoint> pointer_position() override;
  std::optional<MonitorRecord> monitor_under_pointer() override;
  DesktopRect work_area(const MonitorRecord& monitor) override;
  bool secure_desktop_shown() override;
  std::expected<std::unique_ptr<ScreenSource>, StepFailure> open_source(const MonitorRecord& monitor,
                                                                        SourceKind kind) override;
  Result<std::vector<std::uint8_t>> grab_once(const MonitorRecord& monitor) override;
  std::string last_resort_name() override { return "FakeGetImage"; }
  CaptureCaps capture_caps() override;
  Status watch_display_changes(DisplayChangeHandler handler) override;

  // What the sources share with the display; public for them only.
  struct Screen;

 private:
  std::shared_ptr<Screen> screen_;
};

}  // namespace tovenix::platform::fake
