#pragma once
// The frozen picture beneath the fake shell's windows, in memory: each window's backdrop is a record of
// its state and the frame it was given, and a test decides when a picture reaches the screen.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/fake/fake_webview_shell.h"
#include "platform/window_backdrop.h"

namespace tovenix::platform::fake {

class FakeWindowBackdrop final : public WindowBackdrop {
 public:
  // Over the windows of `shell`, which it must not outlive.
  explicit FakeWindowBackdrop(const FakeWebviewShell& shell);

  Status set(std::string_view label, std::shared_ptr<const RgbaImage> frame, std::uint8_t shade_alpha) override;
  std::optional<ShadedCanvas> lend(std::string_view label, std::uint32_t width, std::uint32_t height,
                                   std::uint8_t shade_alpha) override;
  Status set_shaded(std::string_view label, std::shared_ptr<const RgbaImage> frame,
                    const ShadedCanvas& canvas) override;
  Status set_clear(std::string_view label, std::optional<WindowRect> clear) override;
  Status drop(std::string_view label) override;
  Status place(std::string_view label, const BackdropPlacement& placement) override;
  Status set_surround(std::string_view label, std::optional<Surround> surround) override;
  std::optional<BackdropState> state(std::string_view label) const override;
  std::optional<Surround> surround(std::string_view label) const override;
  std::shared_ptr<const RgbaImage> pixels(std::string_view label) const override;
  void after_on_screen(std::string_view label, std::function<void()> done) override;

  // ---- the test's side ----

  // While held, what waits for a window to reach the screen (`after_on_screen`) waits here, as on a
  // desktop whose server and compositor are still drawing; letting go runs it in order. Not held, it
  // runs at once.
  void hold_screen(bool on);
  // The shaded pixels the window shows when its backdrop in force came from a canvas it lent
  // (`set_shaded`), as the canvas held them; none otherwise.
  std::optional<std::vector<std::uint8_t>> shaded(std::string_view label) const;

 private:
  // One window's backdrop. A window closed and made anew under its label is another window: the
  // record names the window it belongs to by its native id, which the shell never gives twice.
  struct Record {
    std::uint64_t window = 0;
    std::optional<BackdropState> state;
    std::optional<Surround> surround;
    BackdropPlacement placement;
    std::shared_ptr<const RgbaImage> frame;  // as given: the fake paints no shade into it
    // The memory lent for the next backdrop, and the loan in force (0: none).
    std::shared_ptr<std::vector<std::uint8_t>> canvas;
    std::uint64_t lease = 0;
    bool shows_canvas = false;  // the backdrop in force is the canvas's
  };

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  // The record of the window labelled so, made when it has none; fails without such a window.
  Result<Record*> find(std::string_view label);
  // The record of the window labelled so, none when it has none yet or there is no such window.
  const Record* find(std::string_view label) const;

  const FakeWebviewShell& shell_;
  const std::thread::id main_thread_;
  std::uint64_t next_lease_ = 0;
  bool screen_held_ = false;
  std::vector<std::function<void()>> awaiting_screen_;
  mutable std::mutex mutex_;
  std::map<std::string, Record, std::less<>> records_;
};

}  // namespace tovenix::platform::fake
