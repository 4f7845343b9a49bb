#include "platform/fake/fake_screen_stream.h"

#include <cstring>

namespace tovenix::platform::fake {
namespace {

class FakeStream final : public ScreenStream {
 public:
  explicit FakeStream(std::shared_ptr<FakeScreenStreams::Screen> screen) : screen_(std::move(screen)) {}
  ~FakeStream() override {
    std::lock_guard lock(screen_->mutex);
    ++screen_->releases;
    --screen_->open_streams;
  }

  Result<StreamFrame> read_frame(const FrameRect& crop, std::vector<std::uint8_t>& rgba) override {
    auto& s = *screen_;
    std::lock_guard lock(s.mutex);
    ++s.reads;
    if (crop.width == 0 || crop.height == 0 || crop.x >= s.width || crop.y >= s.height ||
        crop.width > s.width - crop.x || crop.height > s.height - crop.y) {
      return fail("The selection is outside the screen.");
    }
    if (s.read_error) return fail(*s.read_error);
    if (s.waiting == 0 && !s.fresh_read_due && last_crop_ == crop) return StreamFrame::NoNewFrame;
    s.waiting = 0;
    s.fresh_read_due = false;
    last_crop_ = crop;
    rgba.resize(std::size_t{crop.width} * crop.height * 4);
    for (std::uint32_t row = 0; row < crop.height; ++row) {
      std::memcpy(rgba.data() + std::size_t{row} * crop.width * 4,
                  s.pixels.data() + (std::size_t{crop.y + row} * s.width + crop.x) * 4, std::size_t{crop.width} * 4);
    }
    ++s.pictures;
    return StreamFrame::Picture;
  }

  void drain_pending() override {
    std::lock_guard lock(screen_->mutex);
    ++screen_->drains;
    screen_->waiting = 0;
    screen_->fresh_read_due = true;
  }

  bool leaves_out_windows() const override { return true; }

 private:
  std::shared_ptr<FakeScreenStreams::Screen> screen_;
  std::optional<FrameRect> last_crop_;
};

}  // namespace

void FakeScreenStreams::show(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixels) {
  std::lock_guard lock(screen_->mutex);
  screen_->width = width;
  screen_->height = height;
  screen_->pixels = std::move(pixels);
  ++screen_->waiting;
}

void FakeScreenStreams::show_colour(std::uint32_t width, std::uint32_t height, std::uint32_t rgba) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = static_cast<std::uint8_t>(rgba >> 24);
    pixels[i + 1] = static_cast<std::uint8_t>(rgba >> 16);
    pixels[i + 2] = static_cast<std::uint8_t>(rgba >> 8);
    pixels[i + 3] = static_cast<std::uint8_t>(rgba);
  }
  show(width, height, std::move(pixels));
}

Result<std::unique_ptr<ScreenStream>> FakeScreenStreams::start_screen_stream(const MonitorRecord&,
                                                                            std::vector<std::uint64_t> left_out) {
  std::lock_guard lock(screen_->mutex);
  ++screen_->starts;
  screen_->left_out = std::move(left_out);
  if (screen_->start_error) return fail(*screen_->start_error);
  ++screen_->open_streams;
  screen_->fresh_read_due = true;
  return std::make_unique<FakeStream>(screen_);
}

}  // namespace tovenix::platform::fake
