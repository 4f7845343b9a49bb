#include "picture/webp_encode.h"

#include <webp/encode.h>

#include <string>

#include "base/picture_work.h"

namespace tovenix::picture {
namespace {

// Lossless effort: 0 is the fastest, 9 the smallest. A clip file is written after every selection
// and mark change, so it takes the fastest: on a 1080p screenshot about five times faster than the
// library's default and still a third of the PNG's size. The pixels are exact at every level.
constexpr int kLosslessLevel = 0;

std::string encoder_text(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return "the picture's size is not allowed";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      return "the file would be too big";
    case VP8_ENC_ERROR_INVALID_CONFIGURATION:
      return "the encoder settings are invalid";
    default:
      return "the encoder failed (code " + std::to_string(static_cast<int>(error)) + ")";
  }
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_webp_lossless(const RgbaImage& image) {
  count_picture_work(PictureWork::Webp);
  if (image.width < 1 || image.height < 1 || image.width > kWebpMaxSide || image.height > kWebpMaxSide) {
    return fail("a side must be 1 to " + std::to_string(kWebpMaxSide) + " pixels, and this picture is " +
                std::to_string(image.width) + " x " + std::to_string(image.height));
  }
  WebPConfig config;
  if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, kLosslessLevel)) {
    return fail(encoder_text(VP8_ENC_ERROR_INVALID_CONFIGURATION));
  }
  config.exact = 1;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return fail(encoder_text(VP8_ENC_ERROR_INVALID_CONFIGURATION));
  picture.use_argb = 1;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  bool ok = WebPPictureImportRGBA(&picture, image.pixels.data(), static_cast<int>(image.width * 4));
  if (ok) ok = WebPEncode(&config, &picture);
  const WebPEncodingError error =
      ok ? VP8_ENC_OK : (picture.error_code ? picture.error_code : VP8_ENC_ERROR_OUT_OF_MEMORY);
  WebPPictureFree(&picture);
  std::vector<std::uint8_t> bytes;
  if (ok) bytes.assign(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  if (!ok) return fail(encoder_text(error));
  return bytes;
}

}  // namespace tovenix::picture
