#include "pins/kept_picture.h"

#include "picture/png_encode.h"
#include "pins/pin_creation.h"

namespace tovenix::pins {

bool has_translucent_pixels(const RgbaImage& image) {
  for (std::size_t alpha = 3; alpha < image.pixels.size(); alpha += 4) {
    if (image.pixels[alpha] != 255) return true;
  }
  return false;
}

void KeptPicture::compress() {
  std::shared_ptr<const RgbaImage> pixels;
  {
    std::lock_guard lock(mutex_);
    if (png_ || !pixels_) return;
    pixels = pixels_;
  }
  // Encoded outside the lock: a restore meanwhile takes the pixels as they are.
  // With memory of its own: the encoder's kept buffer, twice the picture, would otherwise stay for the
  // rest of the session after a single close.
  auto encoded = picture::encode_png(*pixels, picture::PngMemory::Own);
  // A picture of noise (a photograph's grain, a rendered texture) can come out larger than its pixels:
  // those are then kept as they are, the smaller of the two.
  if (!encoded || encoded->size() >= pixels->pixels.size()) return;
  auto png = std::make_shared<const std::string>(encoded->begin(), encoded->end());
  std::lock_guard lock(mutex_);
  png_ = std::move(png);
  pixels_.reset();
}

std::shared_ptr<const RgbaImage> KeptPicture::pixels() const {
  std::shared_ptr<const std::string> png;
  {
    std::lock_guard lock(mutex_);
    if (pixels_) return pixels_;
    png = png_;
  }
  return png ? decode_pin_png(*png) : nullptr;
}

std::size_t KeptPicture::held_bytes() const {
  std::lock_guard lock(mutex_);
  return pixels_ ? pixels_->pixels.size() : png_ ? png_->size() : 0;
}

}  // namespace tovenix::pins
