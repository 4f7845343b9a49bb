#pragma once
// The continuous screen source that long capture and the recording's frame thread read: opened once
// for a monitor, read frame after frame, closed once.

#include <cstdint>
#include <memory>

#include "base/result.h"
#include "capture/captured_image.h"
#include "platform/display.h"

namespace tovenix::capture {

// An open source for one monitor, owned by one caller at a time.
struct CaptureSource {
  std::unique_ptr<platform::ScreenSource> screen;

  // The monitor's size as the source reads it, each at least 1.
  std::uint32_t width() const;
  std::uint32_t height() const;
};

// Opens a source the primary way; when that way is missing on this system, the last-resort way. The
// error is the primary way's text, with the last-resort way's step and text after it when that was
// tried and failed too.
Result<CaptureSource> start_capture_source(platform::Display& display, const platform::MonitorRecord& monitor);

enum class SourceFrame { NoNewFrame, Picture };

// Reads the rectangle (physical pixels from the monitor's top-left corner), cut to the monitor, into
// `into`, whose buffer is reused. NoNewFrame leaves `into` as it was. A rectangle that starts right
// of or below the monitor fails with "The selection is outside the screen.". The source stays open
// after every outcome. With a canvas of the rectangle's size, a picture read goes into it shaded as
// well, and `shaded` (when given) says whether it did.
Result<SourceFrame> read_source_frame(CaptureSource& source, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                      std::uint32_t height, CapturedImage& into,
                                      const platform::ShadedCanvas* canvas = nullptr, bool* shaded = nullptr);

// Closes and releases the source.
void close_capture_source(CaptureSource&& source);

}  // namespace tovenix::capture
