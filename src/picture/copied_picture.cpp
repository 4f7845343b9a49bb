/*
 * Serves one picture as clip file, PNG and bitmap. PNG bytes are made and stored through keep(); a
 * PNG clip file and the clipboard's PNG for formats other than JPEG both go through png() and so
 * share one slot. For JPEG the clipboard's data starts from flattened() instead, and the picture
 * itself stays unchanged.
 */
#include "picture/copied_picture.h"

#include <string_view>
#include <utility>
#include <vector>

#include "picture/bmp_encode.h"
#include "picture/clip_file.h"
#include "picture/flatten.h"
#include "picture/png_encode.h"

namespace tovenix::picture {

CopiedPicture::CopiedPicture(std::shared_ptr<const RgbaImage> image, ClipFormat copy_as)
    : image_(std::move(image)), copy_as_(copy_as) {}

template <class Encode>
Result<CopiedPicture::Bytes> CopiedPicture::keep(Kept& slot, Encode encode) const {
  std::lock_guard lock(slot.mutex);
  if (slot.bytes) return slot.bytes;
  Result<std::vector<std::uint8_t>> encoded = encode();
  // A failure leaves the slot empty, so the next call encodes again rather than repeating a stored
  // error.
  if (!encoded) return fail(encoded.error());
  slot.bytes = std::make_shared<const std::string>(encoded->begin(), encoded->end());
  return slot.bytes;
}

RgbaImage CopiedPicture::flattened() const { return opaque_rgba(flatten_onto_white(*image_)); }

Result<std::filesystem::path> CopiedPicture::write_clip_file(const platform::Folders& folders) const {
  if (copy_as_ == ClipFormat::Png) {
    // The clip file is the picture's PNG, kept for the clipboard and a pin: one encoding serves all.
    auto png_bytes = png();
    if (!png_bytes) return fail(png_bytes.error());
    // The first star opens the result, the second the shared pointer; `png_bytes` keeps the string
    // alive while it is written.
    return save_clip_file(folders, "png", **png_bytes);
  }
  auto content = encode_clip_file(*image_, copy_as_);
  if (!content) return fail(content.error());
  const std::string_view bytes(reinterpret_cast<const char*>(content->bytes.data()), content->bytes.size());
  return save_clip_file(folders, content->extension, bytes);
}

Result<CopiedPicture::Bytes> CopiedPicture::png() const {
  return keep(png_, [this] { return encode_png(*image_); });
}

Result<CopiedPicture::Bytes> CopiedPicture::clipboard_png() const {
  if (copy_as_ != ClipFormat::Jpeg) return png();
  return keep(flattened_png_, [this] { return encode_png(flattened()); });
}

Result<std::string> CopiedPicture::bmp() const {
  if (copy_as_ == ClipFormat::Jpeg) return make_bmp_file(flattened());
  return make_bmp_file(*image_);
}

// Flattening keeps width and height, so the size of the unflattened picture answers for the JPEG
// case too.
Status CopiedPicture::check_bmp() const { return check_bmp_file_size(*image_); }

}  // namespace tovenix::picture
