#pragma once
// A closed pin's picture as the restore slot keeps it. The decoded pixels of a large pin are hundreds
// of megabytes (a 1920x30000 long capture holds 230 MB), and the slot keeps them for the rest of the
// session: they are held only until their PNG is made on a worker, then the PNG alone, which decodes
// back to the same pixels (or the pixels alone, when their PNG would be the larger: a picture of noise).

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "base/rgba_image.h"

namespace tovenix::pins {

// Whether any pixel of `image` lets some of what lies beneath through (alpha below 255): such a picture
// keeps its PNG beside the pin window's premultiplied copy (see `PinPicture`).
bool has_translucent_pixels(const RgbaImage& image);

class KeptPicture {
 public:
  explicit KeptPicture(std::shared_ptr<const RgbaImage> pixels) : pixels_(std::move(pixels)) {}
  // A picture kept as its PNG from the start: a translucent pin's own.
  explicit KeptPicture(std::shared_ptr<const std::string> png) : png_(std::move(png)) {}

  // Makes the PNG and lets the pixels go; a picture the encoder refuses, or whose PNG would be larger
  // than its pixels, stays as pixels. Takes as long
  // as the encoding: call it on a worker. Any thread.
  void compress();
  // The pixels, decoded again when only the PNG is left; null when that fails. Any thread.
  std::shared_ptr<const RgbaImage> pixels() const;
  // The bytes it holds now (the pixels, or the PNG once compressed).
  std::size_t held_bytes() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const RgbaImage> pixels_;  // until compressed
  std::shared_ptr<const std::string> png_;
};

}  // namespace tovenix::pins
