#include "picture/jpeg_encode.h"

// jpeglib.h expects FILE and size_t to be declared before it.
#include <jpeglib.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/picture_work.h"

namespace tovenix::picture {
namespace {

// Everything libjpeg's error path touches lives here, on the heap, so the longjmp back into
// compress() leaves no local of that frame indeterminate and skips no destructor.
struct JpegJob {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const RgbImage* image = nullptr;
  int quality = 90;
};

[[noreturn]] void on_error(j_common_ptr info) {
  auto* job = reinterpret_cast<JpegJob*>(info->client_data);
  info->err->format_message(info, job->message);
  std::longjmp(job->jump, 1);
}

// Only trivially destructible locals here, as setjmp requires.
bool compress(JpegJob* job) {
  jpeg_compress_struct* info = &job->info;
  info->err = jpeg_std_error(&job->errors);
  job->errors.error_exit = on_error;
  info->client_data = job;
  if (setjmp(job->jump)) {
    jpeg_destroy_compress(info);
    return false;
  }
  jpeg_create_compress(info);
  info->client_data = job;
  jpeg_mem_dest(info, &job->buffer, &job->size);
  info->image_width = job->image->width;
  info->image_height = job->image->height;
  info->input_components = 3;
  info->in_color_space = JCS_RGB;
  jpeg_set_defaults(info);
  jpeg_set_quality(info, job->quality, TRUE);  // TRUE: keep baseline tables
  jpeg_start_compress(info, TRUE);
  const std::size_t stride = std::size_t{job->image->width} * 3;
  while (info->next_scanline < info->image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(job->image->pixels.data() + stride * info->next_scanline);
    jpeg_write_scanlines(info, &row, 1);
  }
  jpeg_finish_compress(info);
  jpeg_destroy_compress(info);
  return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_jpeg(const RgbImage& image, int quality) {
  count_picture_work(PictureWork::Jpeg);
  if (image.width < 1 || image.height < 1 || image.width > kJpegMaxSide || image.height > kJpegMaxSide) {
    return fail("a side must be 1 to " + std::to_string(kJpegMaxSide) + " pixels, and this picture is " +
                std::to_string(image.width) + " x " + std::to_string(image.height));
  }
  auto job = std::make_unique<JpegJob>();
  job->image = &image;
  job->quality = quality;
  const bool ok = compress(job.get());
  std::vector<std::uint8_t> bytes;
  if (ok) bytes.assign(job->buffer, job->buffer + job->size);
  std::free(job->buffer);
  if (!ok) return fail(job->message[0] ? std::string(job->message) : "the encoder failed");
  return bytes;
}

}  // namespace tovenix::picture
