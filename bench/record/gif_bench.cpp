// GIF encoding of 30 screen-like 1280 x 720 frames (3 s at 10 frames a second) beside giflib's own
// median-cut quantiser and LZW writer on the same frames. giflib quantises each frame separately with a
// local palette, so it does more palette work per frame; it is the in-process reference available here.
// Both outputs are decoded back with giflib and their mean absolute error against the frames is reported.

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "record/gif/gif_encoder.h"

namespace tovenix::record::bench {
namespace {

constexpr std::uint32_t kWidth = 1280, kHeight = 720;
constexpr int kFrames = 30;

// A desktop gradient, a window of flat panels and text-like strokes that scroll by a few rows each
// frame, and a cursor-sized block moving across.
std::vector<std::uint8_t> make_frame(int n) {
  std::vector<std::uint8_t> rgba(std::size_t{kWidth} * kHeight * 4);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &rgba[(std::size_t{y} * kWidth + x) * 4];
      std::uint8_t r = 40 + x * 60 / kWidth, g = 70 + y * 80 / kHeight, b = 120 + (x + y) * 60 / (kWidth + kHeight);
      if (x > 100 && x < 1180 && y > 60 && y < 660) {
        bool title = y < 100;
        r = g = b = title ? 225 : (x < 360 ? 243 : 255);
        std::uint32_t sy = y + n * 4;
        bool glyph = !title && x > 380 && (sy % 28) < 14 && ((x * 7 + sy * 3 + (x / 9) * 11) % 13 < 4) && (x % 9) < 6;
        if (glyph) r = g = b = 32;
        if (title && x > 120 && x < 400) r = 30, g = 120, b = 215;
      }
      if (x >= 200u + n * 30 && x < 224u + n * 30 && y >= 300 && y < 324) r = 220, g = 40, b = 40;
      p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
  return rgba;
}

// The recording: frame n at n x 100 ms.
const std::vector<TimedFrame>& timed_frames() {
  static const auto all = [] {
    std::vector<TimedFrame> out;
    for (int n = 0; n < kFrames; ++n) out.push_back({{kWidth, kHeight, make_frame(n)}, MediaTime::from_ms(n * 100)});
    return out;
  }();
  return all;
}

const std::vector<std::uint8_t>& frame_pixels(int n) {
  return timed_frames()[static_cast<std::size_t>(n)].picture.pixels;
}

struct MemorySource : GifFrameSource {
  int next = 0;
  Result<const TimedFrame*> read() override {
    if (next == kFrames) return nullptr;
    return &timed_frames()[static_cast<std::size_t>(next++)];
  }
};

// Named after this process too: two runs on one machine (two checkouts' test suites at once) must not
// write or remove each other's files.
std::filesystem::path output(const char* name) {
  return std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name);
}

// Mean absolute channel error of the decoded GIF against the source frames; -1 when it does not decode.
double mean_error(const std::filesystem::path& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount != kFrames) {
    if (gif) DGifCloseFile(gif, &error);
    return -1;
  }
  double sum = 0;
  for (int f = 0; f < kFrames; ++f) {
    const SavedImage& image = gif->SavedImages[f];
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    for (std::size_t i = 0; i < std::size_t{kWidth} * kHeight; ++i) {
      const GifColorType& c = map->Colors[image.RasterBits[i]];
      const std::uint8_t* p = &frame_pixels(f)[i * 4];
      sum += std::abs(c.Red - p[0]) + std::abs(c.Green - p[1]) + std::abs(c.Blue - p[2]);
    }
  }
  DGifCloseFile(gif, &error);
  return sum / (double(kFrames) * kWidth * kHeight * 3);
}

void BM_OurGifEncoder(benchmark::State& state) {
  timed_frames();
  auto path = output("tovenix-gif-bench-ours.gif");
  for (auto _ : state) {
    auto written = write_gif([] { return Result<std::unique_ptr<GifFrameSource>>(std::make_unique<MemorySource>()); },
                             {path, MediaTime{}, MediaTime::from_ms(3000), 10.0});
    if (!written || written->frames != kFrames) state.SkipWithError("the encoder failed");
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  state.counters["mean_abs_error"] = mean_error(path);
  std::filesystem::remove(path);
}
BENCHMARK(BM_OurGifEncoder)->Unit(benchmark::kMillisecond);

bool giflib_encode(const std::filesystem::path& path) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, nullptr) == GIF_OK;
  const std::size_t pixels = std::size_t{kWidth} * kHeight;
  std::vector<GifByteType> red(pixels), green(pixels), blue(pixels), indices(pixels);
  std::vector<GifColorType> colours(256);
  for (int f = 0; ok && f < kFrames; ++f) {
    for (std::size_t i = 0; i < pixels; ++i)
      red[i] = frame_pixels(f)[i * 4], green[i] = frame_pixels(f)[i * 4 + 1], blue[i] = frame_pixels(f)[i * 4 + 2];
    int size = 256;
    ok = GifQuantizeBuffer(kWidth, kHeight, &size, red.data(), green.data(), blue.data(), indices.data(),
                           colours.data()) == GIF_OK;
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 10, NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, map) == GIF_OK &&
         EGifPutLine(gif, indices.data(), static_cast<int>(pixels)) == GIF_OK;
    GifFreeMapObject(map);
  }
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

void BM_GiflibReference(benchmark::State& state) {
  timed_frames();
  auto path = output("tovenix-gif-bench-giflib.gif");
  for (auto _ : state)
    if (!giflib_encode(path)) state.SkipWithError("giflib failed");
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  state.counters["mean_abs_error"] = mean_error(path);
  std::filesystem::remove(path);
}
BENCHMARK(BM_GiflibReference)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovenix::record::bench

BENCHMARK_MAIN();
