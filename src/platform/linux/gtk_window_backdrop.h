#pragma once
// The frozen picture beneath the GTK shell's windows: each window's holder (webview_backdrop.h) paints
// it, and one native cover (webview_cover.h) shows an opaque picture from the moment its window is
// shown until the window has drawn itself at its size.
//
// The service reaches the shell's windows by label through the shell's narrow `backdrop_site`, and
// hears through its watch when one is shown, moved, drawn, hidden or destroyed: the cover follows
// those, and a window that goes hands its picture memory on to the next window that shows a picture.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/linux/gtk_webview_shell.h"
#include "platform/linux/webview_cover.h"
#include "platform/window_backdrop.h"

typedef struct _cairo_surface cairo_surface_t;

namespace tovenix::platform::linux {

// The real backend over `shell`, which it must not outlive. Null without a shell.
std::unique_ptr<WindowBackdrop> make_window_backdrop(Platform& platform, GtkWebviewShell* shell);

class GtkWindowBackdrop final : public WindowBackdrop, private BackdropWatch {
 public:
  // Call on the main thread; watches the shell's windows until it goes.
  GtkWindowBackdrop(MainLoop& main_loop, GtkWebviewShell& shell);
  ~GtkWindowBackdrop() override;
  GtkWindowBackdrop(const GtkWindowBackdrop&) = delete;
  GtkWindowBackdrop& operator=(const GtkWindowBackdrop&) = delete;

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

 private:
  // What the shell tells of its windows.
  void window_changed(const BackdropSite& window) override;
  void window_hidden(const BackdropSite& window) override;
  void window_drawn(const BackdropSite& window) override;
  void window_going(const BackdropSite& window) override;

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  Result<BackdropSite> find(std::string_view label) const { return shell_.backdrop_site(label); }
  // The loan of backdrop memory in force for a window (`lend`), 0 when none: any other backdrop ends it.
  std::uint64_t lease_of(std::string_view label) const;
  void end_lease(std::string_view label);
  // Puts the native cover over a window that is shown with an opaque backdrop and has not drawn itself
  // at its size yet, and takes it off every other time (see webview_cover.h).
  void update_cover(const BackdropSite& window);
  void uncover(const BackdropSite& window);
  // Readies the cover, the first time a window is given an opaque backdrop, for pictures of that size
  // in that memory (see `NativeCover::prepare`).
  void prepare_cover(const BackdropSite& window);
  void clear_on_cover(const BackdropSite& window);
  // Frees a window's picture memory, which the hidden cover may keep attached to the server.
  void free_memory(cairo_surface_t* memory);

  MainLoop& main_loop_;
  GtkWebviewShell& shell_;
  const std::thread::id main_thread_;
  // Work posted to the main loop holds a weak reference to this, so it does nothing after the service is gone.
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
  std::map<std::string, std::uint64_t, std::less<>> leases_;
  // One cover serves every window (only one is shown at a time): the label it covers, and where.
  std::unique_ptr<NativeCover> cover_;
  std::string covered_label_;
  CoverRect covered_rect_;
  std::uint64_t covers_shown_ = 0;
  std::uint64_t backdrop_leases_ = 0;
  // The picture memory of the last window that went with some, for the next window that shows a
  // picture (`view_holder_take_memory`).
  cairo_surface_t* spare_backdrop_ = nullptr;
};

}  // namespace tovenix::platform::linux
