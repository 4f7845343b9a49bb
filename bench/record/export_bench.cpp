// Exports of one 10 s 1280 x 720 recording at 30 frames a second (made by the program's own MP4 writer,
// screen-like content with a scrolling text window, a moving block and sound) beside the ffmpeg program
// on the same file:
//  - GIF: ours against ffmpeg's two-pass palettegen/paletteuse without dither at 10 frames a second;
//    both are compared with the source frames by ffmpeg's ssim filter (reported as the "ssim" counter).
//  - WebM: ours (every packet decoded back and the file read back and checked) against ffmpeg's
//    libvpx-vp9 and libopus with the same settings.
//  - A trim late in a long recording (TOVENIX_BENCH_LONG_SECONDS, default 300, of 640 x 360 at 10 fps):
//    the time until the progress first moves and the time a cancel takes to answer, MP4 and WebM,
//    beside the limits the user is promised (1 s and 0.5 s).
// Wall time is the figure (UseRealTime): ours runs in this process, ffmpeg as a child process.
// A run measures ours first, then ffmpeg; the machine's speed can drift between them by more than the
// two differ. To compare them, interleave repetitions and read the medians:
//   export_bench --benchmark_filter='Webm|Gif' --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
// TOVENIX_BENCH_RECORD_SECONDS shortens the recording (the smoke run of CI may set it).

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/cpu.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "record/export/export_recording.h"
#include "record/mp4_writer.h"

namespace tovenix::record::bench {
namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kWidth = 1280, kHeight = 720, kFps = 30;

int recording_seconds() {
  const char* text = std::getenv("TOVENIX_BENCH_RECORD_SECONDS");
  const int seconds = text ? std::atoi(text) : 10;
  return seconds > 0 ? seconds : 10;
}

std::vector<std::uint8_t> make_frame(int n) {
  std::vector<std::uint8_t> rgba(std::size_t{kWidth} * kHeight * 4);
  const std::uint32_t block_x = 200u + static_cast<std::uint32_t>(n * 3) % 900u;
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &rgba[(std::size_t{y} * kWidth + x) * 4];
      std::uint8_t r = 40 + x * 60 / kWidth, g = 70 + y * 80 / kHeight, b = 120 + (x + y) * 60 / (kWidth + kHeight);
      if (x > 100 && x < 1180 && y > 60 && y < 660) {
        const bool title = y < 100;
        r = g = b = title ? 225 : (x < 360 ? 243 : 255);
        const std::uint32_t sy = y + static_cast<std::uint32_t>(n) * 2;
        const bool glyph =
            !title && x > 380 && (sy % 28) < 14 && ((x * 7 + sy * 3 + (x / 9) * 11) % 13 < 4) && (x % 9) < 6;
        if (glyph) r = g = b = 32;
        if (title && x > 120 && x < 400) r = 30, g = 120, b = 215;
      }
      if (x >= block_x && x < block_x + 24 && y >= 300 && y < 324) r = 220, g = 40, b = 40;
      p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
  return rgba;
}

PcmPacket tone(double start_ms, double ms) {
  PcmPacket p{{}, MediaTime::from_ms_double(start_ms), 0};
  const auto frames = static_cast<std::size_t>(ms * 48);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<std::int16_t>(5000 * std::sin(2 * M_PI * 330 * static_cast<double>(i) / 48000.0));
    for (int c = 0; c < 2; ++c) {
      p.bytes.push_back(static_cast<std::uint8_t>(v & 0xff));
      p.bytes.push_back(static_cast<std::uint8_t>((static_cast<std::uint16_t>(v) >> 8) & 0xff));
    }
  }
  return p;
}

const fs::path& workdir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tovenix-export-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// The recording, made once per run.
const fs::path& recording() {
  static const fs::path path = [] {
    const fs::path p = workdir() / "recording.mp4";
    const int seconds = recording_seconds();
    auto writer = open_mp4_writer({p.string(), AudioFormat{}, kWidth, kHeight, kFps});
    if (!writer) std::abort();
    if (!(*writer)->write_mp4_audio(tone(0, seconds * 1000.0))) std::abort();
    for (int n = 0; n < seconds * static_cast<int>(kFps); ++n) {
      const TimedFrame frame{{kWidth, kHeight, make_frame(n)}, from_ticks(n, frame_base(kFps))};
      if (!(*writer)->write_mp4_video_frame(frame)) std::abort();
    }
    if (!finish_mp4_writer(std::move(*writer), MediaTime::from_ms(seconds * 1000))) std::abort();
    return p;
  }();
  return path;
}

int long_seconds() {
  const char* text = std::getenv("TOVENIX_BENCH_LONG_SECONDS");
  const int seconds = text ? std::atoi(text) : 300;
  return seconds > 0 ? seconds : 300;
}

// A long, small recording: what matters is how much of it lies before the trim, not its picture.
const fs::path& long_recording() {
  static const fs::path path = [] {
    constexpr std::uint32_t w = 640, h = 360, fps = 10;
    const fs::path p = workdir() / "long.mp4";
    const int seconds = long_seconds();
    auto writer = open_mp4_writer({p.string(), AudioFormat{}, w, h, fps});
    if (!writer) std::abort();
    for (int n = 0; n < seconds * static_cast<int>(fps); ++n) {
      if (n % fps == 0 && !(*writer)->write_mp4_audio(tone(n * 100.0, 1000))) std::abort();
      std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 200);
      for (std::uint32_t y = 100; y < 140; ++y)
        for (std::uint32_t x = 0; x < 40; ++x) rgba[(std::size_t{y} * w + (x + n * 7) % w) * 4] = 20;
      const TimedFrame frame{{w, h, std::move(rgba)}, from_ticks(n, frame_base(fps))};
      if (!(*writer)->write_mp4_video_frame(frame)) std::abort();
    }
    if (!finish_mp4_writer(std::move(*writer), MediaTime::from_ms(seconds * 1000))) std::abort();
    return p;
  }();
  return path;
}

std::string run_command(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// CPU seconds the child processes used so far (ffmpeg's work does not show in this process's time).
double children_cpu_s() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// ffmpeg's SSIM ("All:") of a GIF against source frames picked by `reference`, both timed 10 a second.
// "ssim" compares with the frames on screen when each GIF frame shows: GIF frame k shows from k / 10 s,
// when the 30 fps source shows its frame 3k. "ssim_own" compares with the frames the encoder took: the
// same for ours; for ffmpeg those its fps filter picked, which on some slots are a neighbour of 3k
// (that figure measures the palette alone).
constexpr const char* kShownFrames = "select='not(mod(n\\,3))'";
constexpr const char* kFpsFilterFrames = "fps=10";
double ssim_against(const fs::path& gif, const char* reference) {
  static_assert(kFps == 30);
  const std::string out = run_command("ffmpeg -hide_banner -nostats -i " + quoted(gif) + " -i " + quoted(recording()) +
                                      " -filter_complex \"[1:v]" + reference + ",setpts=N/10/TB,format=rgb24[ref];"
                                      "[0:v]setpts=N/10/TB,format=rgb24[gif];[gif][ref]ssim=shortest=1\" -f null -");
  const auto at = out.rfind("All:");
  return at == std::string::npos ? 0.0 : std::atof(out.c_str() + at + 4);
}

double file_kb(const fs::path& p) {
  std::error_code e;
  return static_cast<double>(fs::file_size(p, e)) / 1000.0;
}

void BM_GifOurs(benchmark::State& state) {
  const fs::path out = workdir() / "ours.gif";
  for (auto _ : state) {
    auto seconds = export_recording({recording(), out, 0, double(recording_seconds()), "gif"}, workdir());
    if (!seconds) state.SkipWithError(seconds.error().c_str());
  }
  state.counters["kB"] = file_kb(out);
  state.counters["ssim"] = ssim_against(out, kShownFrames);
  state.counters["ssim_own"] = state.counters["ssim"];
}

void BM_GifFfmpegPalette(benchmark::State& state) {
  const fs::path out = workdir() / "ffmpeg.gif";
  const std::string command = "ffmpeg -v error -y -i " + quoted(recording()) +
                              " -vf \"fps=10,split[a][b];[a]palettegen=max_colors=256[p];[b][p]paletteuse=dither=none\" " +
                              quoted(out);
  const double cpu_before = children_cpu_s();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  }
  state.counters["child_cpu_s"] = benchmark::Counter(children_cpu_s() - cpu_before, benchmark::Counter::kAvgIterations);
  state.counters["kB"] = file_kb(out);
  state.counters["ssim"] = ssim_against(out, kShownFrames);
  state.counters["ssim_own"] = ssim_against(out, kFpsFilterFrames);
}

void BM_WebmOurs(benchmark::State& state) {
  const fs::path out = workdir() / "ours.webm";
  for (auto _ : state) {
    auto seconds = export_recording({recording(), out, 0, double(recording_seconds()), "webm"}, workdir());
    if (!seconds) state.SkipWithError(seconds.error().c_str());
  }
  state.counters["kB"] = file_kb(out);
}

void BM_WebmFfmpegVp9(benchmark::State& state) {
  const fs::path out = workdir() / "ffmpeg.webm";
  // The export's settings: VBR at 2 bits per pixel and second (1,843 kbit/s at 1280 x 720), quantizer
  // 0 to 63 (the CQ level has no effect in VBR, and ffmpeg's -crf would switch to CQ mode), cpu-used 5, screen content, one frame of lag, keyframes at most 60 frames
  // apart, good quality, all processors; Opus at 96 kbit/s in 20 ms frames for music.
  const unsigned threads = static_cast<unsigned>(std::max(av_cpu_count(), 1));  // as the export
  const std::string command =
      "ffmpeg -v error -y -i " + quoted(recording()) +
      " -c:v libvpx-vp9 -b:v 1843k -qmin 0 -qmax 63 -quality good -cpu-used 5 -tune-content screen"
      " -lag-in-frames 1 -g 60 -threads " + std::to_string(threads) +
      " -c:a libopus -b:a 96k -application audio -frame_duration 20 " + quoted(out);
  const double cpu_before = children_cpu_s();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  }
  state.counters["child_cpu_s"] = benchmark::Counter(children_cpu_s() - cpu_before, benchmark::Counter::kAvgIterations);
  state.counters["kB"] = file_kb(out);
}

// One export of the last ten seconds but five: the first progress past 0, and separately a cancel given
// 100 ms after the start and how long it took to answer.
void late_trim(benchmark::State& state, const char* format) {
  using Clock = std::chrono::steady_clock;
  const double end = long_seconds() - 5.0, start = end - 5.0;
  const fs::path out = workdir() / (std::string("late.") + format);
  double first_progress_s = -1, cancel_s = -1;
  const fs::path& source = long_recording();  // made before the clock starts
  for (auto _ : state) {
    std::atomic<bool> cancelled{false};
    const auto began = Clock::now();
    std::atomic<double> moved_at{-1};
    ExportWatch watch{[&](double f) {
                        if (f > 0 && moved_at.load() < 0)
                          moved_at = std::chrono::duration<double>(Clock::now() - began).count();
                      },
                      &cancelled};
    auto done = export_recording({source, out, start, end, format}, workdir(), &watch);
    if (!done) state.SkipWithError(done.error().c_str());
    first_progress_s = moved_at.load();

    std::optional<Result<double>> stopped;
    std::thread exporting([&] { stopped = export_recording({source, out, start, end, format}, workdir(), &watch); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto asked = Clock::now();
    cancelled = true;
    exporting.join();
    cancel_s = std::chrono::duration<double>(Clock::now() - asked).count();
    if (*stopped) cancel_s = -1;  // it finished before the cancel: no figure
  }
  state.counters["recording_s"] = long_seconds();
  state.counters["first_progress_s"] = first_progress_s;
  state.counters["first_progress_limit_s"] = 1.0;
  state.counters["cancel_s"] = cancel_s;
  state.counters["cancel_limit_s"] = 0.5;
}
void BM_LateTrimMp4(benchmark::State& state) { late_trim(state, "mp4"); }
void BM_LateTrimWebm(benchmark::State& state) { late_trim(state, "webm"); }

BENCHMARK(BM_GifOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_GifFfmpegPalette)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WebmOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_WebmFfmpegVp9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LateTrimMp4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LateTrimWebm)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tovenix::record::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Made before any timing starts.
  (void)tovenix::record::bench::recording();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(tovenix::record::bench::workdir(), ignored);
  return 0;
}
