// encode_png of a 3840 x 2160 screenshot beside libpng at its default settings (zlib level 6, its own
// filter heuristic). Every file is decoded back with libpng and compared with the frame first.

#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <optional>
#include <vector>

#include "bench_frames.h"
#include "picture/png_encode.h"

namespace tovenix::capture::bench {
namespace {

// Encodes one synthetic frame with two encoders and reports time, throughput over the raw pixels
// and file size for each. Both benchmarks first decode one result and skip with an error if it
// does not match, so the loops time only an encoder that has reproduced the frame. The frame and
// the libpng size used for the ratio are each computed once and kept in function statics.
constexpr std::uint32_t kWidth = 3840, kHeight = 2160;

const CapturedImage& frame() {
  // Built on the first call, which the check before each timing loop makes, so its cost stays out
  // of the measurements.
  static const CapturedImage image = screenshot_frame(kWidth, kHeight);
  return image;
}

// libpng with nothing set but the picture's format.
std::vector<std::uint8_t> libpng_default(const CapturedImage& image) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error in any call below jumps back here; the empty vector returned then fails
  // decodes_to.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t length) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        bytes->insert(bytes->end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // Rows are packed without padding: at width 3840, row 1 starts at byte 15360.
    png_write_row(png, image.pixels.data() + std::size_t{y} * image.width * 4);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Decodes to 8-bit RGBA and compares with the frame.
bool decodes_to(const std::vector<std::uint8_t>& bytes, const CapturedImage& image) {
  png_image decoded{};
  decoded.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&decoded, bytes.data(), bytes.size())) return false;
  decoded.format = PNG_FORMAT_RGBA;
  // The size follows from the format set above and the width and height read from the header: 3840
  // x 2160 x 4 = 33177600 bytes.
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(decoded));
  if (!png_image_finish_read(&decoded, nullptr, pixels.data(), 0, nullptr)) return false;
  // The dimensions are compared too, since pictures of different shapes can hold equal byte
  // sequences.
  return decoded.width == image.width && decoded.height == image.height && pixels == image.pixels;
}

std::size_t libpng_size() {
  static const std::size_t size = libpng_default(frame()).size();
  return size;
}

void BM_EncodePng4K(benchmark::State& state) {
  auto checked = picture::encode_png(frame());
  if (!checked || !decodes_to(*checked, frame())) {
    state.SkipWithError("encode_png did not decode back to the frame");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = picture::encode_png(frame());
    // Dereferenced without a test because the same frame was encoded successfully before the loop.
    bytes = png->size();
    benchmark::DoNotOptimize(png->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * frame().pixels.size());
  state.counters["png_bytes"] = static_cast<double>(bytes);
  // Below 1 means a smaller file than libpng's. The libpng encode this may trigger runs after the
  // timed loop.
  state.counters["size_vs_libpng"] = static_cast<double>(bytes) / static_cast<double>(libpng_size());
}
BENCHMARK(BM_EncodePng4K)->Unit(benchmark::kMillisecond);

void BM_Reference_LibpngDefault4K(benchmark::State& state) {
  if (!decodes_to(libpng_default(frame()), frame())) {
    state.SkipWithError("libpng did not decode back to the frame");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto png = libpng_default(frame());
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * frame().pixels.size());
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Reference_LibpngDefault4K)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovenix::capture::bench
