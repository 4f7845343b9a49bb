// The recording's hot paths per 1920 x 1080 frame, each beside a reference in the same run:
//  - the compositor's fold and render of one frame with a 20-mark scene (5 pen strokes of 200 points,
//    5 rectangles, 2 ellipses, 3 lines, 3 text rasters of 400 x 60, a 300 x 200 mosaic, a step badge),
//    a new captured frame and a growing stroke every frame (the scene is copied out and drawn again each
//    time), beside a plain copy of the frame as the lower bound;
//  - colour conversion and H.264 encoding through the MP4 writer, beside the ffmpeg program encoding the
//    same raw frames with libx264 at the same bitrate, preset and pixel format.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "record/compositor_state.h"
#include "record/mp4_writer.h"

namespace tovenix::record::bench {
namespace {

constexpr std::uint32_t kWidth = 1920, kHeight = 1080, kFps = 30;
constexpr int kEncodeFrames = 30;

// A desktop with a window of text-like rows that scroll a few pixels each frame.
std::vector<std::uint8_t> make_frame(int n) {
  std::vector<std::uint8_t> rgba(std::size_t{kWidth} * kHeight * 4);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &rgba[(std::size_t{y} * kWidth + x) * 4];
      std::uint8_t r = 40 + x * 60 / kWidth, g = 70 + y * 80 / kHeight, b = 120;
      if (x > 150 && x < 1770 && y > 90 && y < 990) {
        const std::uint32_t sy = y + n * 4;
        const bool glyph = x > 400 && (sy % 28) < 14 && ((x * 7 + sy * 3 + (x / 9) * 11) % 13 < 4) && (x % 9) < 6;
        r = g = b = glyph ? 32 : 250;
      }
      p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
  }
  return rgba;
}

const std::vector<std::vector<std::uint8_t>>& frames() {
  static const auto all = [] {
    std::vector<std::vector<std::uint8_t>> out;
    for (int n = 0; n < 10; ++n) out.push_back(make_frame(n));
    return out;
  }();
  return all;
}

std::vector<marks::Mark> twenty_marks() {
  std::vector<marks::Mark> scene;
  for (int s = 0; s < 5; ++s) {
    marks::PenMark pen{{}, 4, {220, 40, 40, 255}, s % 2 == 0, marks::FillStyle::translucent, {}};
    for (int i = 0; i < 200; ++i) pen.points.push_back({100 + s * 300 + i, 200 + (i * 7 + s * 40) % 300});
    scene.push_back(pen);
  }
  for (int s = 0; s < 7; ++s) {
    marks::ShapeMark box;
    box.x = 200 + s * 220, box.y = 600, box.width = 180, box.height = 120, box.stroke = 4;
    box.color = {30, 120, 215, 255};
    box.shape = s < 5 ? marks::ShapeKind::rect : marks::ShapeKind::ellipse;
    box.fill = s % 2 ? marks::FillStyle::translucent : marks::FillStyle::none;
    scene.push_back(box);
  }
  for (int s = 0; s < 3; ++s) {
    marks::LineMark line{{{300, 800 + s * 40}, {1500, 850 + s * 40}}, 5, {20, 160, 60, 255}, false,
                         marks::FillStyle::translucent, {}, {}};
    scene.push_back(line);
  }
  for (int s = 0; s < 3; ++s) {
    marks::TextMark text;
    text.x = 300 + s * 450, text.y = 100, text.width = 400, text.height = 60;
    text.pixels.assign(std::size_t{400} * 60 * 4, 0);
    for (std::size_t i = 0; i < text.pixels.size(); i += 4) {
      const bool ink = (i / 4 % 400) % 7 < 3 && (i / 4 / 400) % 12 < 8;
      text.pixels[i] = 10, text.pixels[i + 1] = 10, text.pixels[i + 2] = 10, text.pixels[i + 3] = ink ? 255 : 0;
    }
    scene.push_back(text);
  }
  marks::CoverMark mosaic;
  mosaic.x = 1500, mosaic.y = 300, mosaic.width = 300, mosaic.height = 200, mosaic.amount = 12;
  scene.push_back(mosaic);
  marks::StepMark step;
  step.x = 1700, step.y = 900, step.size = 40, step.color = {225, 90, 74, 255};
  scene.push_back(step);
  return scene;
}

// One output frame per iteration: a newly captured frame, a stroke that grew since the last frame, the
// fold and the render; the composed frame goes nowhere.
void BM_ComposeFrame(benchmark::State& bench) {
  auto made = make_event_log(std::vector<ProbeInput>{{0, 0, 0}}, 0, twenty_marks(), frame_slots_for(kFps));
  if (!made) return bench.SkipWithError("no log");
  Locked<AnnotationLog> log(std::move(*made));
  CompositorState state = new_compositor_state(kWidth, kHeight, kFps);
  std::vector<std::uint8_t> captured = frames()[0];
  std::uint64_t k = 0;
  const ComposedFrameSink sink = [](const TimedFrame& f, MediaTime) {
    benchmark::DoNotOptimize(f.picture.pixels.data());
    return Status{};
  };
  for (auto _ : bench) {
    const MediaTime at = from_ticks(static_cast<std::int64_t>(k), frame_base(kFps));
    const double t = at.seconds();
    // The page's stroke, one sample per frame, on the time line just after the previous frame.
    if (!push_timeline_event(*log.lock(), t * 1000 - 1, 1, GrowMark{{{static_cast<std::int32_t>(300 + k % 500), 450}}})) {
      return bench.SkipWithError("grow refused");
    }
    QueuedFrame frame{{{kWidth, kHeight, std::move(captured)}, at}, 0};
    if (!hold_captured_frame(state, std::move(frame))) return bench.SkipWithError("frame refused");
    auto folded = fold_scenes(state, log, at, sink);
    if (!folded || *folded != 1) return bench.SkipWithError(folded ? "no frame" : folded.error().c_str());
    captured = std::move(state.held->picture.pixels);  // the next capture reuses the buffer, as the grabber's would
    captured.resize(std::size_t{kWidth} * kHeight * 4);
    ++k;
  }
  bench.counters["ms_per_frame"] = benchmark::Counter(static_cast<double>(bench.iterations()) / 1000,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ComposeFrame)->Unit(benchmark::kMillisecond);

// The lower bound: copying the frame once.
void BM_CopyFrameReference(benchmark::State& bench) {
  std::vector<std::uint8_t> out(frames()[0].size());
  for (auto _ : bench) {
    std::memcpy(out.data(), frames()[0].data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_CopyFrameReference)->Unit(benchmark::kMillisecond);

std::filesystem::path scratch(const char* name) {
  return std::filesystem::temp_directory_path() / ("compose-bench-" + std::to_string(getpid()) + "-" + name);
}

// Processor time in seconds used so far by this process's threads, or by its finished children.
double cpu_seconds(int who) {
  rusage use{};
  getrusage(who, &use);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// Colour conversion, H.264 encoding and muxing of 30 frames through our writer as a recording writes
// them (fragmented); time per frame, and processor time per frame ("cpu_ms", all threads).
void BM_EncodeOurs(benchmark::State& bench) {
  const auto path = scratch("ours.mp4");
  const double cpu_before = cpu_seconds(RUSAGE_SELF);
  for (auto _ : bench) {
    Mp4WriterSetup setup{path.string(), std::nullopt, kWidth, kHeight, kFps};
    setup.fragmented = true;
    auto writer = open_mp4_writer(setup);
    if (!writer) return bench.SkipWithError(writer.error().c_str());
    for (int n = 0; n < kEncodeFrames; ++n) {
      TimedFrame frame{{kWidth, kHeight, frames()[n % frames().size()]}, from_ticks(n, frame_base(kFps))};
      if (auto wrote = (*writer)->write_mp4_video_frame(frame); !wrote) return bench.SkipWithError(wrote.error().c_str());
    }
    auto summary = finish_mp4_writer(std::move(*writer), from_ticks(kEncodeFrames, frame_base(kFps)));
    if (!summary) return bench.SkipWithError(summary.error().c_str());
    bench.counters["bytes"] = static_cast<double>(summary->file_bytes);
  }
  bench.counters["cpu_ms"] = (cpu_seconds(RUSAGE_SELF) - cpu_before) * 1000 / static_cast<double>(bench.iterations() * kEncodeFrames);
  std::filesystem::remove(path);
  bench.SetItemsProcessed(bench.iterations() * kEncodeFrames);
}
BENCHMARK(BM_EncodeOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ffmpeg program on the same raw frames: libx264 at the writer's bitrate (0.15 bit per pixel per
// frame: 9,331,200 bit/s here), the same preset, yuv420p, into an MP4 file.
void BM_EncodeFfmpegReference(benchmark::State& bench) {
  const auto raw = scratch("frames.rgba");
  const auto out = scratch("ffmpeg.mp4");
  {
    std::ofstream file(raw, std::ios::binary);
    for (int n = 0; n < kEncodeFrames; ++n) {
      const auto& f = frames()[n % frames().size()];
      file.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    }
  }
  const std::string command = "ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt rgba -s 1920x1080 -r 30 -i '" +
                              raw.string() + "' -c:v libx264 -preset veryfast -b:v " +
                              std::to_string(video_bitrate(kFps, kWidth, kHeight)) +
                              " -pix_fmt yuv420p -f mp4 -y '" + out.string() + "'";
  const double cpu_before = cpu_seconds(RUSAGE_CHILDREN);
  for (auto _ : bench) {
    if (std::system(command.c_str()) != 0) {
      bench.SkipWithError("ffmpeg failed");
      break;
    }
    bench.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
  }
  bench.counters["cpu_ms"] = (cpu_seconds(RUSAGE_CHILDREN) - cpu_before) * 1000 / static_cast<double>(bench.iterations() * kEncodeFrames);
  std::filesystem::remove(raw);
  std::filesystem::remove(out);
  bench.SetItemsProcessed(bench.iterations() * kEncodeFrames);
}
BENCHMARK(BM_EncodeFfmpegReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tovenix::record::bench

BENCHMARK_MAIN();
