#pragma once
// Drawing validated marks onto captured pixels: the capture output, pins and the recording
// compositor all draw through here. Pure: no state between calls, no failure, no pixel outside the
// frame touched, so calls may run on any thread side by side.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

#include "marks/mark.h"

namespace tovenix::marks {

// Draws the marks in list order into an RGBA buffer of width x height pixels, in place. Each mark
// sees the picture as the marks before it left it; erase marks bring back the buffer as it was on
// entry. A buffer whose size is not width x height x 4 bytes is left untouched.
void draw_marks(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                std::span<const Mark> marks);

// Any picture record with 32-bit width and height and a contiguous RGBA byte buffer.
template <class Image>
concept RgbaPicture = requires(Image& image) {
  { image.width } -> std::convertible_to<std::uint32_t>;
  { image.height } -> std::convertible_to<std::uint32_t>;
  { image.pixels.data() } -> std::convertible_to<std::uint8_t*>;
  { image.pixels.size() } -> std::convertible_to<std::size_t>;
};

// A new picture of the frame with the marks drawn; every other field of the frame record is copied
// unchanged and the frame itself is not modified. An empty list gives an unchanged copy.
template <RgbaPicture Image>
Image render_marks(const Image& frame, std::span<const Mark> marks) {
  Image picture = frame;
  draw_marks(std::span<std::uint8_t>(picture.pixels.data(), picture.pixels.size()), picture.width,
             picture.height, marks);
  return picture;
}

// The same picture drawn into one the caller keeps: out becomes a copy of the frame record with the
// marks drawn. Copying into out keeps out's pixel buffer when it is large enough, so that a caller
// rendering again and again (after every change of the marks, or for every frame of a recording)
// does not allocate and fault in a new picture each time. out must not be the frame itself.
template <RgbaPicture Image>
void render_marks_into(const Image& frame, std::span<const Mark> marks, Image& out) {
  out = frame;
  draw_marks(std::span<std::uint8_t>(out.pixels.data(), out.pixels.size()), out.width, out.height, marks);
}

}  // namespace tovenix::marks
