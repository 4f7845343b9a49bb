/*
 * Keeps one in-memory record per window label and answers questions about a window's backdrop from
 * that record, drawing nothing. Each call that names a window, except the wait for the screen,
 * takes the mutex and goes through one of the two `find` overloads, which tie the record to the
 * window's current native handle and refuse calls off the constructing thread. A picture arrives
 * either directly through `set`, or by `lend` followed by `set_shaded` with the same canvas.
 * Reading the pixels back then depends on which of the two ways was taken. Callbacks waiting for
 * the screen are queued apart from the records and run when the hold ends.
 */
#include "platform/fake/fake_window_backdrop.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tovenix::platform::fake {

// The constructing thread becomes the only one on which `find` succeeds.
FakeWindowBackdrop::FakeWindowBackdrop(const FakeWebviewShell& shell)
    : shell_(shell), main_thread_(std::this_thread::get_id()) {}

// The caller must hold `mutex_`. The pointer stays good only until a later call erases the record,
// so it is used under that same lock.
Result<FakeWindowBackdrop::Record*> FakeWindowBackdrop::find(std::string_view label) {
  if (!on_main_thread()) return fail(std::string(kWrongThreadError));
  const std::optional<std::uint64_t> window = shell_.native_handle(label);
  if (!window) return fail("no window is labelled " + std::string(label));
  // What closed windows had goes with them, as a real window's picture goes with the window.
  std::erase_if(records_, [this](const auto& entry) { return shell_.native_handle(entry.first) != entry.second.window; });
  auto found = records_.find(label);
  if (found == records_.end()) found = records_.emplace(std::string(label), Record{}).first;
  // A fresh record has window 0 and is stamped with the handle here. Resetting the whole record
  // keeps a reused label from inheriting a picture, placement or loan.
  if (found->second.window != *window) {
    found->second = Record{};
    found->second.window = *window;
  }
  return &found->second;
}

// Unlike the other overload this neither creates nor erases records, so a stale one is recognised
// by its handle and treated as absent.
const FakeWindowBackdrop::Record* FakeWindowBackdrop::find(std::string_view label) const {
  if (!on_main_thread()) return nullptr;
  const std::optional<std::uint64_t> window = shell_.native_handle(label);
  auto found = records_.find(label);
  if (!window || found == records_.end() || found->second.window != *window) return nullptr;
  return &found->second;
}

// The state records the picture's size and shade; the record keeps the frame it was given.
Status FakeWindowBackdrop::set(std::string_view label, std::shared_ptr<const RgbaImage> frame,
                               std::uint8_t shade_alpha) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  // Whatever comes now, a canvas lent earlier is no longer the window's next backdrop.
  (*window)->lease = 0;
  (*window)->shows_canvas = false;
  // Removal leaves the placement, the surround and the canvas memory in the record, ready for the
  // next picture.
  if (!frame || (frame->pixels.empty() && frame->width == 0 && frame->height == 0)) {
    (*window)->state.reset();
    (*window)->frame.reset();
    return {};
  }
  // A refused frame leaves the earlier state and frame in place, but the loan has already ended
  // above.
  if (!is_whole_image(*frame)) return fail(std::string(kBadBackdropError));
  (*window)->state = BackdropState{static_cast<std::int32_t>(frame->width), static_cast<std::int32_t>(frame->height),
                                   shade_alpha, (*window)->placement, std::nullopt};
  (*window)->frame = std::move(frame);
  return {};
}

std::optional<ShadedCanvas> FakeWindowBackdrop::lend(std::string_view label, std::uint32_t width,
                                                     std::uint32_t height, std::uint8_t shade_alpha) {
  // `set` locks `mutex_` itself, so it has to finish before the lock below is taken. A zero side
  // returns first and leaves the present backdrop alone; otherwise the old backdrop is gone while
  // the canvas is out.
  if (width == 0 || height == 0 || !set(label, nullptr, 0)) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto found = find(label);
  if (!found) return std::nullopt;
  Record* window = *found;
  const std::size_t bytes = std::size_t{width} * height * 4;
  // The memory of the last loan serves again unless a holder of that loan still keeps it.
  if (!window->canvas || window->canvas.use_count() > 1 || window->canvas->size() != bytes) {
    window->canvas = std::make_shared<std::vector<std::uint8_t>>(bytes);
  }
  // Counting up before use makes the first loan 1, which keeps 0 free to mean no loan.
  window->lease = ++next_lease_;
  return ShadedCanvas{window->canvas->data(), std::size_t{width} * 4, width, height, shade_alpha, window->lease,
                      window->canvas};
}

Status FakeWindowBackdrop::set_shaded(std::string_view label, std::shared_ptr<const RgbaImage> frame,
                                      const ShadedCanvas& canvas) {
  {
    std::lock_guard lock(mutex_);
    auto window = find(label);
    if (!window) return fail(window.error());
    Record* w = *window;
    // The test for 0 matters: without it a canvas with lease 0 would match a window that has lent
    // nothing.
    const bool own = w->lease != 0 && w->lease == canvas.lease && w->canvas && w->canvas->data() == canvas.pixels;
    if (own && frame && is_whole_image(*frame) && frame->width == canvas.width && frame->height == canvas.height) {
      // The loan is used up, so handing in the same canvas a second time takes the plain `set`
      // path.
      w->lease = 0;
      w->shows_canvas = true;
      w->state = BackdropState{static_cast<std::int32_t>(frame->width), static_cast<std::int32_t>(frame->height),
                               canvas.shade_alpha, w->placement, std::nullopt};
      w->frame = std::move(frame);
      return {};
    }
  }
  // Reached for a stale loan, a missing frame or a size that differs from the canvas. The block
  // above has released the mutex by now, which `set` needs in order to lock it again.
  return set(label, std::move(frame), canvas.shade_alpha);
}

std::optional<std::vector<std::uint8_t>> FakeWindowBackdrop::shaded(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const Record* window = find(label);
  if (!window || !window->shows_canvas || !window->canvas) return std::nullopt;
  return *window->canvas;
}

namespace {

// A picture as a window that keeps it premultiplied in 8 bits gives it back, as the real windows do:
// opaque pixels exactly, a translucent one as near as its premultiplied colour allows (a channel of 200
// at alpha 16 as 207), a clear one black.
std::shared_ptr<const RgbaImage> as_premultiplied_keeps(std::shared_ptr<const RgbaImage> frame) {
  if (!frame) return frame;
  const auto translucent = [&] {
    for (std::size_t alpha = 3; alpha < frame->pixels.size(); alpha += 4) {
      if (frame->pixels[alpha] != 255) return true;
    }
    return false;
  };
  // An opaque picture is returned as the same shared object, without a copy.
  if (!translucent()) return frame;
  auto kept = std::make_shared<RgbaImage>(*frame);
  for (std::size_t i = 0; i + 4 <= kept->pixels.size(); i += 4) {
    const std::uint32_t a = kept->pixels[i + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      const std::uint32_t x = kept->pixels[i + c] * a;
      // For 200 at alpha 16, x is 3200 and this gives 13; the next line turns that into (13 * 255
      // + 8) / 16 = 207.
      const std::uint32_t premultiplied = (x + 128 + ((x + 128) >> 8)) >> 8;  // x / 255, rounded
      kept->pixels[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min((premultiplied * 255 + a / 2) / a, 255u));
    }
  }
  return kept;
}

}  // namespace

std::shared_ptr<const RgbaImage> FakeWindowBackdrop::pixels(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const Record* window = find(label);
  if (!window) return nullptr;
  // Past this line both frame and canvas exist, because `set_shaded` sets the flag only when it
  // has both.
  if (!window->shows_canvas) return as_premultiplied_keeps(window->frame);
  // The canvas as the window keeps it: opaque words back in RGBA.
  auto shown = std::make_shared<RgbaImage>();
  shown->width = window->frame->width;
  shown->height = window->frame->height;
  for (std::size_t i = 0; i + 4 <= window->canvas->size(); i += 4) {
    std::uint32_t word = 0;
    // The word is read in the machine's byte order: 0x00C86432 gives red 200, green 100, blue 50.
    // Its top byte is ignored.
    std::memcpy(&word, window->canvas->data() + i, 4);
    shown->pixels.insert(shown->pixels.end(), {std::uint8_t(word >> 16), std::uint8_t(word >> 8), std::uint8_t(word), 255});
  }
  return shown;
}

// Succeeds even without a picture, but nothing is remembered: a picture set later starts with no
// clear part.
Status FakeWindowBackdrop::set_clear(std::string_view label, std::optional<WindowRect> clear) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  // The clear part belongs to the picture: a window without one has nothing to show clear.
  if ((*window)->state) (*window)->state->clear = clear;
  return {};
}

Status FakeWindowBackdrop::drop(std::string_view label) { return set(label, nullptr, 0); }

Status FakeWindowBackdrop::place(std::string_view label, const BackdropPlacement& placement) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->placement = placement;
  // The record's own copy serves pictures still to come, while this one updates the picture
  // already there.
  if ((*window)->state) (*window)->state->placement = placement;
  return {};
}

// Held apart from the state, so it can be set without a picture and outlasts `drop`.
Status FakeWindowBackdrop::set_surround(std::string_view label, std::optional<Surround> surround) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->surround = surround;
  return {};
}

std::optional<BackdropState> FakeWindowBackdrop::state(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const Record* window = find(label);
  return window ? window->state : std::nullopt;
}

std::optional<Surround> FakeWindowBackdrop::surround(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const Record* window = find(label);
  return window ? window->surround : std::nullopt;
}

void FakeWindowBackdrop::after_on_screen(std::string_view, std::function<void()> done) {
  // `done` runs without `mutex_` held, so it may call back into this object.
  if (!screen_held_) return done();
  awaiting_screen_.push_back(std::move(done));
}

void FakeWindowBackdrop::hold_screen(bool on) {
  screen_held_ = on;
  if (on) return;
  // The queue is emptied before the first callback runs, so a callback that holds the screen again
  // and waits anew adds to a fresh queue, not to the one being walked.
  for (auto& done : std::exchange(awaiting_screen_, {})) done();
}

}  // namespace tovenix::platform::fake
