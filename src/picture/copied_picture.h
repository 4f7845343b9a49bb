#pragma once
// A capture as a copy offers it: the picture, the copyAs format, and the encodings the copy may need,
// each made at most once and only when something asks for it. The clip file is written with the copy,
// since the clipboard's file list names a file that must be there; the clipboard's PNG and bitmap are
// made when a program reads them; the PNG of the picture as it is when a pin asks. For "png" every
// PNG is the clip file's own bytes, so a copy costs one encoding whatever is read afterwards.
//
// Shared by the clipboard's offer, the capture session and a pin: any thread. Each kept encoding is
// made under a lock of its own, so a second reader waits for the one under way instead of making it
// again. The bitmap is made anew at each read and not kept: it is as large as the picture.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.h"
#include "base/rgba_image.h"
#include "picture/clip_format.h"

namespace tovenix::platform {
class Folders;
}

namespace tovenix::picture {

class CopiedPicture {
 public:
  using Bytes = std::shared_ptr<const std::string>;

  CopiedPicture(std::shared_ptr<const RgbaImage> image, ClipFormat copy_as);
  CopiedPicture(const CopiedPicture&) = delete;
  CopiedPicture& operator=(const CopiedPicture&) = delete;

  const std::shared_ptr<const RgbaImage>& image() const { return image_; }
  ClipFormat copy_as() const { return copy_as_; }

  // Encodes the clip file's content by copyAs (clip_file.h) and writes it as a new clip file. Its
  // failures are the clip file's texts.
  Result<std::filesystem::path> write_clip_file(const platform::Folders& folders) const;

  // The PNG of the picture as it is; for "png" also the clip file's content.
  Result<Bytes> png() const;
  // The clipboard's "PNG" data: for "jpeg" the picture flattened onto white with every alpha 255, as
  // the JPEG file shows it; for "png" and "webp" the picture as it is.
  Result<Bytes> clipboard_png() const;
  // The clipboard's bitmap, a BMP file of what clipboard_png() shows.
  Result<std::string> bmp() const;
  // Whether bmp() can be made, told without making it: a picture too large for the bitmap's sizes is
  // refused with the bitmap's text.
  Status check_bmp() const;

 private:
  struct Kept {
    std::mutex mutex;
    Bytes bytes;
  };
  template <class Encode>
  Result<Bytes> keep(Kept& slot, Encode encode) const;
  // The picture flattened onto white with every alpha 255, as "jpeg" shows it on the clipboard.
  RgbaImage flattened() const;

  std::shared_ptr<const RgbaImage> image_;
  ClipFormat copy_as_;
  mutable Kept png_;
  mutable Kept flattened_png_;
};

}  // namespace tovenix::picture
