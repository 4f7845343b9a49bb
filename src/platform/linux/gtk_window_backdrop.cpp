#include "platform/linux/gtk_window_backdrop.h"

#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <utility>

#include "platform/linux/webview_backdrop.h"

namespace tovenix::platform::linux {

std::unique_ptr<WindowBackdrop> make_window_backdrop(Platform& platform, GtkWebviewShell* shell) {
  if (!shell || !platform.main_loop) return nullptr;
  return std::make_unique<GtkWindowBackdrop>(*platform.main_loop, *shell);
}

GtkWindowBackdrop::GtkWindowBackdrop(MainLoop& main_loop, GtkWebviewShell& shell)
    : main_loop_(main_loop), shell_(shell), main_thread_(std::this_thread::get_id()) {
  shell_.watch_backdrops(this);
}

GtkWindowBackdrop::~GtkWindowBackdrop() {
  shell_.watch_backdrops(nullptr);
  lifetime_.reset();
  // The cover goes first: it may keep the spare memory attached to the server.
  cover_.reset();
  if (spare_backdrop_) cairo_surface_destroy(spare_backdrop_);
}

std::uint64_t GtkWindowBackdrop::lease_of(std::string_view label) const {
  auto found = leases_.find(label);
  return found == leases_.end() ? 0 : found->second;
}

void GtkWindowBackdrop::end_lease(std::string_view label) {
  if (auto found = leases_.find(label); found != leases_.end()) leases_.erase(found);
}

Status GtkWindowBackdrop::set(std::string_view label, std::shared_ptr<const RgbaImage> frame,
                              std::uint8_t shade_alpha) {
  auto window = find(label);
  if (!window) return fail(window.error());
  end_lease(label);  // the memory lent out is the window's backdrop no more
  if (!frame || (frame->pixels.empty() && frame->width == 0 && frame->height == 0)) {
    view_holder_clear_backdrop(window->holder);
    uncover(*window);
    return {};
  }
  if (!is_whole_image(*frame)) return fail(std::string(kBadBackdropError));
  uncover(*window);  // a cover would go on showing the earlier picture
  if (spare_backdrop_) view_holder_give_memory(window->holder, std::exchange(spare_backdrop_, nullptr));
  if (!view_holder_set_backdrop(window->holder, std::move(frame), shade_alpha)) {
    return fail("the backdrop picture could not be held in memory");
  }
  prepare_cover(*window);
  update_cover(*window);
  return {};
}

std::optional<ShadedCanvas> GtkWindowBackdrop::lend(std::string_view label, std::uint32_t width,
                                                    std::uint32_t height, std::uint8_t shade_alpha) {
  auto window = find(label);
  if (!window || width == 0 || height == 0) return std::nullopt;
  uncover(*window);  // first: the cover may show the memory about to be written
  if (spare_backdrop_) view_holder_give_memory(window->holder, std::exchange(spare_backdrop_, nullptr));
  cairo_surface_t* memory = view_holder_lend_memory(window->holder, static_cast<int>(width), static_cast<int>(height));
  if (!memory) return std::nullopt;
  const std::uint64_t lease = leases_[window->label] = ++backdrop_leases_;
  // The reference goes with the last holder of the canvas, on whatever thread that is.
  std::shared_ptr<void> keeper(memory, [](void* surface) { cairo_surface_destroy(static_cast<cairo_surface_t*>(surface)); });
  return ShadedCanvas{cairo_image_surface_get_data(memory), static_cast<std::size_t>(cairo_image_surface_get_stride(memory)),
                      width, height, shade_alpha, lease, std::move(keeper)};
}

Status GtkWindowBackdrop::set_shaded(std::string_view label, std::shared_ptr<const RgbaImage> frame,
                                     const ShadedCanvas& canvas) {
  auto window = find(label);
  if (!window) return fail(window.error());
  const std::uint64_t lease = lease_of(label);
  const bool own = lease != 0 && lease == canvas.lease;
  if (own && frame && is_whole_image(*frame) && frame->width == canvas.width && frame->height == canvas.height &&
      view_holder_show_lent_memory(window->holder, canvas.pixels, static_cast<int>(canvas.width),
                                   static_cast<int>(canvas.height), canvas.shade_alpha, frame)) {
    end_lease(label);
    prepare_cover(*window);
    update_cover(*window);
    return {};
  }
  return set(label, std::move(frame), canvas.shade_alpha);
}

Status GtkWindowBackdrop::set_clear(std::string_view label, std::optional<WindowRect> clear) {
  auto window = find(label);
  if (!window) return fail(window.error());
  view_holder_set_clear(window->holder, clear);
  if (covered_label_ == label) clear_on_cover(*window);
  return {};
}

Status GtkWindowBackdrop::drop(std::string_view label) {
  auto window = find(label);
  if (!window) return fail(window.error());
  uncover(*window);  // first: the cover may show the picture from its memory
  end_lease(label);
  if (cairo_surface_t* memory = view_holder_take_memory(window->holder)) free_memory(memory);
  view_holder_drop_backdrop(window->holder);
  return {};
}

void GtkWindowBackdrop::free_memory(cairo_surface_t* memory) {
  // Memory the hidden cover keeps attached to the server must not stay alive there once freed. Other
  // memory it keeps stays attached (the capture overlay's, ready for the next capture): letting go of
  // it when a pin closes would only make the next capture attach it again.
  if (cover_) cover_->let_go_of_memory(cairo_image_surface_get_data(memory));
  cairo_surface_destroy(memory);
}

Status GtkWindowBackdrop::place(std::string_view label, const BackdropPlacement& placement) {
  auto window = find(label);
  if (!window) return fail(window.error());
  view_holder_place_backdrop(window->holder, placement);
  return {};
}

Status GtkWindowBackdrop::set_surround(std::string_view label, std::optional<Surround> surround) {
  auto window = find(label);
  if (!window) return fail(window.error());
  view_holder_set_surround(window->holder, surround);
  return {};
}

std::optional<BackdropState> GtkWindowBackdrop::state(std::string_view label) const {
  auto window = find(label);
  if (!window) return std::nullopt;
  return view_holder_backdrop(window->holder);
}

std::optional<Surround> GtkWindowBackdrop::surround(std::string_view label) const {
  auto window = find(label);
  if (!window) return std::nullopt;
  return view_holder_surround(window->holder);
}

std::shared_ptr<const RgbaImage> GtkWindowBackdrop::pixels(std::string_view label) const {
  auto window = find(label);
  if (!window) return nullptr;
  return view_holder_backdrop_pixels(window->holder);
}

void GtkWindowBackdrop::after_on_screen(std::string_view label, std::function<void()> done) {
  if (!on_main_thread()) return;
  if (covered_label_ != label || !cover_ || !cover_->shown()) return done();
  // A compositing manager puts what the server drew on the screen when it next repaints, on its next
  // frame at the latest: one refresh at 60 Hz.
  const std::chrono::milliseconds repaint{shell_.compositing() ? 17 : 0};
  cover_->after_drawn([this, alive = std::weak_ptr<int>(lifetime_), repaint, done = std::move(done)]() mutable {
    if (!alive.lock()) return;
    (void)main_loop_.post_after(repaint, [alive, done = std::move(done)] {
      if (alive.lock()) done();
    });
  });
}

void GtkWindowBackdrop::window_changed(const BackdropSite& window) { update_cover(window); }

void GtkWindowBackdrop::window_hidden(const BackdropSite& window) { uncover(window); }

// The frame reaches the server once this drawing is over: the cover goes after it, not before.
void GtkWindowBackdrop::window_drawn(const BackdropSite& window) {
  if (covered_label_ != window.label) return;
  (void)main_loop_.post([this, alive = std::weak_ptr<int>(lifetime_), label = window.label] {
    if (!alive.lock()) return;
    if (auto found = find(label)) update_cover(*found);
  });
}

void GtkWindowBackdrop::window_going(const BackdropSite& window) {
  uncover(window);  // first: the cover may show the picture from the holder's memory
  end_lease(window.label);
  if (cairo_surface_t* memory = view_holder_take_memory(window.holder)) {
    if (spare_backdrop_) free_memory(spare_backdrop_);
    spare_backdrop_ = memory;
  }
}

void GtkWindowBackdrop::update_cover(const BackdropSite& window) {
  const bool wanted = window.shown && window.paint_awaited;
  const std::optional<OpaqueBackdrop> backdrop = wanted ? view_holder_opaque_backdrop(window.holder) : std::nullopt;
  // Only a picture shown pixel for pixel over the whole window stands in for it.
  if (!backdrop || backdrop->width != window.asked.width || backdrop->height != window.asked.height) {
    uncover(window);
    return;
  }
  const bool same = covered_label_ == window.label && covered_rect_ == window.asked;
  if (same && cover_ && cover_->shown()) return;
  if (!cover_) cover_ = std::make_unique<NativeCover>(gtk_widget_get_display(window.holder));
  const CoverPicture picture{backdrop->pixels, backdrop->stride, backdrop->width, backdrop->height, backdrop->shared_id};
  if (!cover_->show(window.asked, picture)) {
    covered_label_.clear();
    return;
  }
  covered_label_ = window.label;
  covered_rect_ = window.asked;
  clear_on_cover(window);  // a drag begun before the cover came
  // A window that never draws at the size it was given (a window manager that keeps it smaller) would
  // otherwise stay under the cover for good, its page out of sight.
  constexpr std::chrono::milliseconds kLongestCover{5000};
  (void)main_loop_.post_after(kLongestCover, [this, alive = std::weak_ptr<int>(lifetime_), shown = ++covers_shown_] {
    if (!alive.lock() || shown != covers_shown_ || covered_label_.empty()) return;
    covered_label_.clear();
    cover_->hide();
  });
}

// Until the window has drawn, the part of its picture shown clear shows on the cover over it.
void GtkWindowBackdrop::clear_on_cover(const BackdropSite& window) {
  if (!cover_) return;
  const std::optional<UnshadedPart> clear = view_holder_unshaded_part(window.holder);
  if (!clear) return cover_->show_clear(std::nullopt, {});
  const WindowRect& part = clear->part;
  cover_->show_clear(CoverRect{part.x, part.y, part.width, part.height},
                     [frame = clear->frame](const CoverRect& wanted, std::uint8_t* out, std::size_t stride) {
                       unshaded_into_cairo_pixels(*frame, WindowRect{wanted.x, wanted.y, wanted.width, wanted.height},
                                                  out, stride);
                     });
}

void GtkWindowBackdrop::prepare_cover(const BackdropSite& window) {
  const std::optional<OpaqueBackdrop> backdrop = view_holder_opaque_backdrop(window.holder);
  if (!backdrop || backdrop->shared_id < 0) return;
  if (!cover_) cover_ = std::make_unique<NativeCover>(gtk_widget_get_display(window.holder));
  cover_->prepare(CoverPicture{backdrop->pixels, backdrop->stride, backdrop->width, backdrop->height, backdrop->shared_id});
}

void GtkWindowBackdrop::uncover(const BackdropSite& window) {
  if (covered_label_ != window.label) return;
  covered_label_.clear();
  if (cover_) cover_->hide();
}

}  // namespace tovenix::platform::linux
