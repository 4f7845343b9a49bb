/*
 * Grabs pictures of the screen along two separate paths. Whole-monitor grabs go through
 * `grab_monitor`, which keeps one open source and its last frame under `kept_mutex_` and turns to
 * a one-off grab for some failures to open a source. Region grabs crop from a second source and
 * frame, held under `region_cache_mutex_`. Both paths poll a new source in `first_picture` until
 * it delivers, and both drop a held source once a read from it fails and open another.
 * `grab_screen` also records the monitor that later region lookups are given.
 */
#include "capture/screen_grabber.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

#include "base/text.h"
#include "capture/grab_geometry.h"
#include "capture/picture_check.h"
#include "capture/step_errors.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"

namespace tovenix::capture {
namespace {

using namespace std::chrono_literals;

constexpr auto kFramePoll = 8ms;
constexpr auto kScreenFrameLimit = 1500ms;
constexpr auto kRegionFrameLimit = 500ms;

// Physical pixels are divided by the scale: at 1.5, a monitor of 2880 x 1620 with its left edge at
// 1920 becomes 1920 x 1080 at 1280.
OverlayTarget geometry_of(const MonitorRecord& m) {
  const double scale = m.scale();
  return OverlayTarget{m.left / scale, m.top / scale, m.width / scale, m.height / scale, scale};
}

void log_capture(const std::optional<OverlayTarget>& window, const GrabResult& grab, const PictureCheck& check) {
  const OverlayTarget w = window.value_or(OverlayTarget{0, 0, 0, 0, 1});
  core::write_ops_event("capture", core::OpsFields()
                                      .decimals("windowX", w.x, 1)
                                      .decimals("windowY", w.y, 1)
                                      .decimals("windowWidth", w.width, 1)
                                      .decimals("windowHeight", w.height, 1)
                                      .decimals("originX", grab.origin_x, 1)
                                      .decimals("originY", grab.origin_y, 1)
                                      .decimals("pointWidth", grab.width, 1)
                                      .decimals("pointHeight", grab.height, 1)
                                      .number("pixelWidth", grab.image->width)
                                      .number("pixelHeight", grab.image->height)
                                      .decimals("scale", grab.scale, 2)
                                      .decimals("evenOdd", check.even_odd, 2)
                                      .decimals("crisp", check.crisp, 3)
                                      .number("edges", check.edges)
                                      .number("windows", grab.targets.size())
                                      .text("verdict", check.verdict));
}

CaptureFailure reason_failure(std::string_view text, FailureReason reason) {
  return ReasonFailure{std::string(text), reason};
}

}  // namespace

GrabTiming GrabTiming::real() {
  return GrabTiming{[] { return Clock::now(); }, [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

ScreenGrabber::ScreenGrabber(platform::Display& display, GrabTiming timing)
    : display_(display), timing_(std::move(timing)) {}

bool ScreenGrabber::is_secure_desktop() { return display_.secure_desktop_shown(); }

std::optional<OverlayTarget> ScreenGrabber::get_cursor_monitor_geometry() {
  if (auto monitor = display_.monitor_under_pointer()) return geometry_of(*monitor);
  if (auto primary = display_.primary_monitor()) return geometry_of(*primary);
  return std::nullopt;
}

std::optional<MonitorRecord> ScreenGrabber::monitor_at_point(double x, double y) {
  return capture::monitor_at_point(display_.monitors(), last_capture_monitor(), x, y);
}

std::optional<MonitorRecord> ScreenGrabber::last_capture_monitor() { return last_capture_monitor_.get(); }

// The deadline is checked after a read, so even a limit of zero reads once. The loop ends with a
// picture, a read error or, past the limit, the no-frame text.
Result<CapturedImage> ScreenGrabber::first_picture(CaptureSource& source, std::chrono::milliseconds limit,
                                                  const platform::ShadedCanvas* canvas, bool* shaded) {
  const auto deadline = timing_.now() + limit;
  CapturedImage image;
  for (;;) {
    auto read = read_source_frame(source, 0, 0, source.width(), source.height(), image, canvas, shaded);
    if (!read) return fail(read.error());
    if (*read == SourceFrame::Picture) return image;
    if (timing_.now() >= deadline) return fail(std::string(kNoFrameText));
    timing_.sleep(kFramePoll);
  }
}

// Reads into the kept buffer when nobody else holds it and otherwise into a new one, so a picture
// handed out earlier does not change under its holder. `kept.frame` is swapped only for a real
// picture; with no new frame the previous one is served again. After an error the caller discards
// the kept source and frame together.
Result<void> ScreenGrabber::refresh_kept_frame(const platform::ShadedCanvas* canvas, bool& shaded) {
  KeptSource& kept = *kept_;
  // Only the grabber can hand the frame out, under the lock held here: a count of one cannot grow
  // meanwhile.
  const std::shared_ptr<CapturedImage> into =
      kept.frame.use_count() == 1 ? kept.frame : std::make_shared<CapturedImage>();
  // Nothing new on the screen leaves the canvas as it was: the frame kept is shaded by the window then.
  auto read = read_source_frame(kept.source, 0, 0, kept.source.width(), kept.source.height(), *into, canvas, &shaded);
  if (!read) return fail(read.error());
  if (*read == SourceFrame::Picture) kept.frame = into;
  return {};
}

Result<std::shared_ptr<const CapturedImage>> ScreenGrabber::grab_monitor(const MonitorRecord& monitor,
                                                                         const platform::ShadedCanvas* canvas,
                                                                         bool& shaded) {
  shaded = false;
  const MonitorKey key{monitor.left, monitor.top, monitor.width, monitor.height, monitor.dpi};
  // Held while a source is opened and during the wait for its first picture, so a grab that starts
  // while `prepare_next_capture` runs waits and can then use the source it kept.
  std::unique_lock kept_lock(kept_mutex_);
  if (kept_ && kept_->key == key) {
    if (refresh_kept_frame(canvas, shaded)) return std::shared_ptr<const CapturedImage>(kept_->frame);
    kept_.reset();  // a source that failed once is opened afresh
  }
  auto primary = display_.open_source(monitor, platform::SourceKind::Primary);
  if (primary) {
    // A kept source for another monitor stays until the new one has delivered its first picture. A
    // source that opens but delivers none ends the grab here; the fallback below serves only
    // failures to open.
    KeptSource fresh{key, CaptureSource{std::move(*primary)}, {}};
    auto picture = first_picture(fresh.source, kScreenFrameLimit, canvas, &shaded);
    if (!picture) return fail(picture.error());
    fresh.frame = std::make_shared<CapturedImage>(std::move(*picture));
    kept_.emplace(std::move(fresh));
    return std::shared_ptr<const CapturedImage>(kept_->frame);
  }
  // The fallback neither reads nor fills the kept frame, so other grabs need not wait for it, and
  // the next grab tries the primary source again.
  kept_lock.unlock();
  const platform::StepFailure& failure = primary.error();
  const std::string text = capture_step_error(failure);
  if (!falls_back(failure)) {
    log_fallback_refused(failure.step);
    return fail(text);
  }
  const std::string name = display_.last_resort_name();
  const std::string path = ascii_lower(name);
  log_fallback_attempt(path, failure.step);
  auto grabbed = display_.grab_once(monitor);
  const std::uint32_t width = static_cast<std::uint32_t>(std::max(monitor.width, 1));
  const std::uint32_t height = static_cast<std::uint32_t>(std::max(monitor.height, 1));
  // A buffer of the wrong size counts as a failed grab before the result is logged: 1920 x 1080
  // must give 8,294,400 bytes. Widening to `std::size_t` first keeps the product from wrapping at
  // 32 bits.
  if (grabbed && grabbed->size() != std::size_t{width} * height * 4) {
    grabbed = std::unexpected<std::string>(kFrameUnreadableText);
  }
  log_fallback_result(path, grabbed.has_value());
  if (!grabbed) return fail(text + " " + name + " fallback also failed: " + grabbed.error());
  return std::make_shared<const CapturedImage>(CapturedImage{width, height, std::move(*grabbed)});
}

// When the primary source works, this leaves it open with a frame in the kept slot, so the next
// grab of the same monitor only has to refresh. A failure is dropped, since `grab_screen` goes
// through the same steps and reports its own.
void ScreenGrabber::prepare_next_capture() {
  bool shaded = false;
  if (auto monitor = display_.monitor_under_pointer()) (void)grab_monitor(*monitor, nullptr, shaded);
}

std::expected<GrabResult, CaptureFailure> ScreenGrabber::grab_screen(const std::optional<OverlayTarget>& overlay_target,
                                                                     const WindowLister& list_windows,
                                                                     const std::function<void(const GrabResult&)>& screen_read,
                                                                     const platform::ShadedCanvas* canvas) {
  if (display_.secure_desktop_shown()) return std::unexpected(SecureFailure{std::string(platform::kSecureDesktopText)});
  const std::optional<MonitorRecord> monitor = display_.monitor_under_pointer();
  if (!monitor) return std::unexpected(reason_failure(kNoDisplayText, FailureReason::NoDisplay));
  last_capture_monitor_.set(monitor);

  bool shaded = false;
  auto picture = grab_monitor(*monitor, canvas, shaded);
  if (!picture) return std::unexpected(ErrorFailure{picture.error()});
  const CapturedImage& image = **picture;
  if (image.width == 0 || image.height == 0) {
    return std::unexpected(reason_failure(kFrameUnreadableText, FailureReason::FrameUnreadable));
  }

  GrabResult grab;
  grab.scale = monitor->scale();
  grab.origin_x = monitor->left / grab.scale;
  grab.origin_y = monitor->top / grab.scale;
  grab.width = image.width / grab.scale;
  grab.height = image.height / grab.scale;
  // `picture` no longer holds the pixels from here on; the later steps read them through
  // `grab.image`.
  grab.image = std::move(*picture);
  if (shaded) grab.shaded = *canvas;
  // Called before the sharpness check and the window listing, so the caller gets the picture
  // without waiting for them; `grab.targets` is still empty at this point.
  if (screen_read) screen_read(grab);
  const PictureCheck check = check_picture(*grab.image, grab.scale);
  if (list_windows) {
    grab.targets =
        clip_window_targets(list_windows(), grab.scale, grab.origin_x, grab.origin_y, grab.width, grab.height);
  }
  log_capture(overlay_target, grab, check);
  return grab;
}

// The caller holds `region_cache_mutex_`, and the pointer returned is good only while that lock is
// held, since the next call may overwrite or replace the frame.
Result<const CapturedImage*> ScreenGrabber::cached_frame(const MonitorRecord& monitor) {
  const MonitorKey key{monitor.left, monitor.top, monitor.width, monitor.height, monitor.dpi};
  const auto now = timing_.now();
  // The cast drops fractions, so an entry last used 1.9 seconds ago still serves and one of 2.0
  // seconds does not. Each successful read renews the time.
  if (region_cache_ && region_cache_->key == key &&
      std::chrono::duration_cast<std::chrono::seconds>(now - region_cache_->last_use).count() <= 1) {
    RegionCache& cache = *region_cache_;
    // The picture lands straight in the cache's last frame; with no new frame that frame stays as it
    // was and serves again.
    auto read = read_source_frame(cache.source, 0, 0, cache.source.width(), cache.source.height(), cache.last_frame);
    if (read) {
      cache.last_use = now;
      return &cache.last_frame;
    }
    region_cache_.reset();
  }

  auto started = start_capture_source(display_, monitor);
  if (!started) return fail(started.error());
  auto picture = first_picture(*started, kRegionFrameLimit);
  if (!picture) return fail(picture.error());
  region_cache_.reset();
  region_cache_.emplace(RegionCache{key, std::move(*started), std::move(*picture), timing_.now()});
  return &region_cache_->last_frame;
}

std::expected<CapturedImage, CaptureFailure> ScreenGrabber::grab_region(double x, double y, double width,
                                                                        double height) {
  // A coordinate that is not a number can neither be measured nor find a monitor; it is answered as
  // outside the screen before anything else.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height)) {
    return std::unexpected(reason_failure(kOutOfBoundsText, FailureReason::OutOfBounds));
  }
  if (width < 2 || height < 2) return std::unexpected(reason_failure(kAreaTooSmallText, FailureReason::AreaTooSmall));
  if (display_.secure_desktop_shown()) return std::unexpected(SecureFailure{std::string(platform::kSecureDesktopText)});
  // The centre picks the monitor: x 100 and width 50 look up 125. A region across two monitors is
  // therefore cut from one picture only.
  std::optional<MonitorRecord> monitor = monitor_at_point(x + width / 2, y + height / 2);
  if (!monitor) return std::unexpected(reason_failure(kNoDisplayText, FailureReason::NoDisplay));
  // Raised before `cached_frame` builds its key, so the key and `region_pixels` see the same
  // value; a dpi of 0 counts as 96.
  monitor->dpi = std::max<std::uint32_t>(monitor->dpi, 96);

  // Held until the crop is done, because `picture` refers to the frame inside the cache.
  std::lock_guard lock(region_cache_mutex_);
  auto frame = cached_frame(*monitor);
  if (!frame) return std::unexpected(ErrorFailure{frame.error()});
  const CapturedImage& picture = **frame;
  const auto box = region_pixels(x, y, width, height, *monitor, picture.width, picture.height);
  if (!box) return std::unexpected(reason_failure(kOutOfBoundsText, FailureReason::OutOfBounds));
  return crop_image(picture, *box);
}

// Drops the region source and its frame after waiting for a running `grab_region`; the next one
// opens a source again. The kept whole-monitor source is untouched.
void ScreenGrabber::clear_region_cache() {
  std::lock_guard lock(region_cache_mutex_);
  region_cache_.reset();
}

}  // namespace tovenix::capture
