#pragma once
// What the two X11 screen sources share: their connection and pixel layout, the damage watch, and
// the read rules of ScreenSource (bounds, "no new frame", conversion to RGBA).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/x11_damage.h"
#include "platform/linux/x11_pixels.h"

namespace tovenix::platform::linux {

class X11Source : public ScreenSource {
 public:
  std::uint32_t width() const final { return static_cast<std::uint32_t>(monitor_.width); }
  std::uint32_t height() const final { return static_cast<std::uint32_t>(monitor_.height); }
  Result<FrameRead> read(const FrameRect& rect, std::vector<std::uint8_t>& rgba) final;
  // Shades in the same pass as the conversion to RGBA, while each row is in the cache.
  Result<FrameRead> read_shaded(const FrameRect& rect, std::vector<std::uint8_t>& rgba, const ShadedCanvas& canvas,
                                bool& shaded) final;

 protected:
  X11Source(std::unique_ptr<X11Connection> connection, PixelLayout layout, const MonitorRecord& monitor);
  ~X11Source() override;

  // Reads the rectangle (inside the monitor) into `rgba`, and shaded into `canvas` when there is one
  // (of the rectangle's size); an error text when the server refuses.
  virtual Result<void> fetch(const FrameRect& rect, std::vector<std::uint8_t>& rgba, const ShadedCanvas* canvas) = 0;

  // Converts `height` rows of server pixels, `stride` bytes apart, into tightly packed RGBA, and into
  // the canvas from row `first_row` on when there is one.
  void convert(const std::uint8_t* pixels, std::size_t stride, std::uint32_t width, std::uint32_t height,
               std::uint8_t* rgba, const ShadedCanvas* canvas, std::uint32_t first_row) const;

  // The text for a refused read, with the server's error when one was reported.
  std::string read_failure(const std::optional<XErrorInfo>& error) const;

  std::unique_ptr<X11Connection> connection_;
  const PixelLayout layout_;
  const MonitorRecord monitor_;

 private:
  Result<FrameRead> read_into(const FrameRect& rect, std::vector<std::uint8_t>& rgba, const ShadedCanvas* canvas);

  std::unique_ptr<DamageWatch> damage_;
  std::optional<FrameRect> last_rect_;
};

// A step failure of opening a source.
StepFailure step_failure(std::string where, std::string step, std::optional<std::uint32_t> code = std::nullopt,
                         bool unsupported = false);

// The connection and pixel layout every source starts from, or the failed step.
struct SourceBasics {
  std::unique_ptr<X11Connection> connection;
  PixelLayout layout;
};
std::expected<SourceBasics, StepFailure> open_source_basics();

std::expected<std::unique_ptr<ScreenSource>, StepFailure> open_shm_source(const MonitorRecord& monitor);
std::expected<std::unique_ptr<ScreenSource>, StepFailure> open_image_source(const MonitorRecord& monitor);

}  // namespace tovenix::platform::linux
