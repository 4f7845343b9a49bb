/*
 * Opens a monitor for repeated reading and copies rectangles of it into the caller's image. The
 * way of reading is settled once, at opening; each later read goes to that same screen object, and
 * a failed read does not switch ways. Size queries and reads dereference the screen, so neither
 * may follow the close.
 */
#include "capture/capture_source.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/text.h"
#include "capture/grab_geometry.h"
#include "capture/grab_types.h"
#include "capture/step_errors.h"

namespace tovenix::capture {

// The floor of 1 applies to these getters alone; read_source_frame cuts against the screen's raw
// size.
std::uint32_t CaptureSource::width() const { return std::max<std::uint32_t>(screen->width(), 1); }
std::uint32_t CaptureSource::height() const { return std::max<std::uint32_t>(screen->height(), 1); }

Result<CaptureSource> start_capture_source(platform::Display& display, const platform::MonitorRecord& monitor) {
  auto primary = display.open_source(monitor, platform::SourceKind::Primary);
  if (primary) return CaptureSource{std::move(*primary)};
  const platform::StepFailure& failure = primary.error();
  const std::string text = capture_step_error(failure);
  // Other failures end here, before the last resort is opened or logged.
  if (!falls_back(failure)) return fail(text);

  const std::string name = display.last_resort_name();
  const std::string path = ascii_lower(name);
  log_fallback_attempt(path, failure.step);
  auto last_resort = display.open_source(monitor, platform::SourceKind::LastResort);
  if (last_resort) {
    log_fallback_result(path, true);
    return CaptureSource{std::move(*last_resort)};
  }
  const std::string second = capture_step_error(last_resort.error());
  log_fallback_result(path, false);
  return fail(text + " " + name + " reading is not available either. Step: " + last_resort.error().step + " (" +
              second + ").");
}

Result<SourceFrame> read_source_frame(CaptureSource& source, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                      std::uint32_t height, CapturedImage& into, const platform::ShadedCanvas* canvas,
                                      bool* shaded) {
  // Cleared before the bounds check, so an early return cannot leave the previous frame's answer.
  if (shaded) *shaded = false;
  const auto rect = source_read_rect(x, y, width, height, source.screen->width(), source.screen->height());
  if (!rect) return fail(std::string(kOutOfBoundsText));
  bool filled = false;
  auto read = canvas ? source.screen->read_shaded(*rect, into.pixels, *canvas, filled) : source.screen->read(*rect, into.pixels);
  if (shaded) *shaded = filled;
  if (!read) return fail(read.error());
  if (*read == platform::FrameRead::NoNewFrame) return SourceFrame::NoNewFrame;
  // The size is that of the cut rectangle: 100 pixels asked from x 1900 on a 1920-wide monitor
  // give width 20.
  into.width = rect->width;
  into.height = rect->height;
  return SourceFrame::Picture;
}

// An rvalue reference moves nothing by itself; the reset releases the screen now, not when the
// caller's object dies.
void close_capture_source(CaptureSource&& source) { source.screen.reset(); }

}  // namespace tovenix::capture
