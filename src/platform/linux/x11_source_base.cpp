/*
 * Decides whether a requested rectangle has to be read from the X server at all, and leaves the
 * reading to the derived source. Both public reads go through read_into, which checks the bounds,
 * takes the damage and calls the virtual fetch; convert is there for fetch to turn server rows
 * into RGBA. The remembered rectangle links one read to the next and is kept only after a success.
 * open_source_basics runs before construction, as it yields the connection and layout the
 * constructor takes.
 */
#include "platform/linux/x11_source_base.h"

#include <utility>

namespace tovenix::platform::linux {

// Members are built in the order the header declares them, so connection_ is already filled when
// the watch is made from it; the parameter has been moved from by then.
X11Source::X11Source(std::unique_ptr<X11Connection> connection, PixelLayout layout, const MonitorRecord& monitor)
    : connection_(std::move(connection)),
      layout_(layout),
      monitor_(monitor),
      damage_(std::make_unique<DamageWatch>(*connection_)) {}

// The watch goes before the connection it lives on.
X11Source::~X11Source() { damage_.reset(); }

Result<FrameRead> X11Source::read(const FrameRect& rect, std::vector<std::uint8_t>& rgba) {
  return read_into(rect, rgba, nullptr);
}

Result<FrameRead> X11Source::read_shaded(const FrameRect& rect, std::vector<std::uint8_t>& rgba,
                                         const ShadedCanvas& canvas, bool& shaded) {
  // A canvas of another size is not an error: the picture is still read, and `shaded` comes back
  // false.
  const bool fits = canvas.pixels && canvas.width == rect.width && canvas.height == rect.height;
  auto frame = read_into(rect, rgba, fits ? &canvas : nullptr);
  shaded = fits && frame && *frame == FrameRead::Picture;
  return frame;
}

Result<FrameRead> X11Source::read_into(const FrameRect& rect, std::vector<std::uint8_t>& rgba,
                                       const ShadedCanvas* canvas) {
  // Each size is compared with what is left beyond the offset, so no sum can wrap around; at width
  // 1920, x = 1900 leaves 20 columns and a width of 21 is refused.
  if (rect.width == 0 || rect.height == 0 || rect.x >= width() || rect.y >= height() || rect.width > width() - rect.x ||
      rect.height > height() - rect.y) {
    return std::unexpected<std::string>("The selection is outside the screen.");
  }
  const bool changed = damage_->take_changed(monitor_.left + static_cast<std::int32_t>(rect.x),
                                             monitor_.top + static_cast<std::int32_t>(rect.y), rect.width, rect.height);
  // Another rectangle is read even when undamaged, because `rgba` is left untouched here and the
  // caller must still hold these pixels.
  if (!changed && last_rect_ == rect) return FrameRead::NoNewFrame;
  // The damage was taken; if this read fails, the next one must read whatever happened meanwhile.
  last_rect_.reset();
  if (auto fetched = fetch(rect, rgba, canvas); !fetched) return std::unexpected(fetched.error());
  last_rect_ = rect;
  return FrameRead::Picture;
}

void X11Source::convert(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width, std::uint32_t height,
                        std::uint8_t* rgba, const ShadedCanvas* canvas, std::uint32_t first_row) const {
  if (!canvas) return server_rows_to_rgba_streamed(layout_, pixels, stride, rgba, width, height);
  const ShadedRows shaded{canvas->pixels + canvas->stride * first_row, canvas->stride, 255u - canvas->shade_alpha};
  server_rows_to_rgba_and_shaded_streamed(layout_, pixels, stride, rgba, width, height, shaded);
}

std::string X11Source::read_failure(const std::optional<XErrorInfo>& error) const {
  if (!error) return "The captured frame could not be read.";
  return "The captured frame could not be read: " + connection_->error_text(*error);
}

StepFailure step_failure(std::string where, std::string step, std::optional<std::uint32_t> code, bool unsupported) {
  StepFailure failure;
  failure.where = std::move(where);
  failure.step = std::move(step);
  failure.code = code;
  failure.unsupported = unsupported;
  return failure;
}

std::expected<SourceBasics, StepFailure> open_source_basics() {
  auto connection = X11Connection::open();
  if (!connection) return std::unexpected(step_failure("X display", "x11-open-display"));
  auto layout = root_pixel_layout(connection->get());
  if (!layout) {
    StepFailure failure = step_failure("Screen capture", "x11-pixel-format");
    failure.text = layout.error();
    return std::unexpected(std::move(failure));
  }
  return SourceBasics{std::move(connection), *layout};
}

}  // namespace tovenix::platform::linux
