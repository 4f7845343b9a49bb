// A whole recording through the engine: 1920 x 1080 (unless set smaller) at 30 frames per second with system sound, the
// screen changing every frame, on the in-memory desktop (the fake screen stream and sound card; the
// frame-grab thread, the compositor, the mixer and the H.264/AAC writer are the real ones). Each figure
// stands beside its reference from the same run:
//  - frames written against the frames the recording's length calls for, frames our pipeline dropped
//    and the share of written frames that repeat the capture before them (reference: none of either);
//  - the stop's release time (the record_stop body) against the 1 s the page can wait;
//  - the resident memory at the end against the memory a quarter into the recording (flat: the same);
//  - the processor time of this process over the recording, in cores, beside the time every process
//    spent on the cores this one may run on (`taskset`): what the others left us.
// The length is TOVENIX_RECORD_BENCH_SECONDS (default 2, the smoke run); the figure is a 60 s run under
// `taskset -c 0,1`.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/app.h"
#include "platform/fake/fake_platform.h"
#include "record/record_start.h"
#include "record/record_stop.h"
#include "record/recorder_state.h"
#include "record/recording_slot.h"

namespace tovenix::record::bench {
namespace {

std::uint32_t size_from(const char* name, std::uint32_t fallback) {
  const char* text = std::getenv(name);
  const int value = text ? std::atoi(text) : 0;
  return value >= 400 ? static_cast<std::uint32_t>(value) : fallback;
}

// TOVENIX_RECORD_BENCH_WIDTH and _HEIGHT give a smaller screen where a loaded machine cannot encode
// 1080p in time and the grab schedule is what is measured.
const std::uint32_t kWidth = size_from("TOVENIX_RECORD_BENCH_WIDTH", 1920);
const std::uint32_t kHeight = size_from("TOVENIX_RECORD_BENCH_HEIGHT", 1080);
constexpr std::uint32_t kFps = 30;

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A desktop of text-like rows that scroll a few pixels each frame.
std::vector<std::uint8_t> make_frame(int n) {
  std::vector<std::uint8_t> rgba(std::size_t{kWidth} * kHeight * 4, 255);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    const std::uint32_t sy = y + static_cast<std::uint32_t>(n) * 4;
    if (sy % 28 >= 14) continue;
    for (std::uint32_t x = 200; x < kWidth - 200; ++x) {
      if ((x * 7 + sy * 3 + (x / 9) * 11) % 13 < 4 && x % 9 < 6) {
        std::uint8_t* p = &rgba[(std::size_t{y} * kWidth + x) * 4];
        p[0] = p[1] = p[2] = 32;
      }
    }
  }
  return rgba;
}

double process_cpu_seconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// Busy and total clock ticks, summed over the cores this process may run on (/proc/stat; idle and
// waiting for input count as not busy).
struct CoreTicks {
  double busy = 0, total = 0;
  int cores = 0;
};
CoreTicks allowed_core_ticks() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  CoreTicks sum;
  std::ifstream stat("/proc/stat");
  for (std::string line; std::getline(stat, line);) {
    int core = -1;
    if (std::sscanf(line.c_str(), "cpu%d ", &core) != 1 || core < 0 || !CPU_ISSET(core, &allowed)) continue;
    std::istringstream fields(line.substr(line.find(' ')));
    double value = 0, total = 0, idle = 0;
    for (int i = 0; fields >> value; ++i) {
      if (i < 8) total += value;  // guest time is already inside user time
      if (i == 3 || i == 4) idle += value;
    }
    sum.busy += total - idle;
    sum.total += total;
    ++sum.cores;
  }
  return sum;
}

int bench_seconds() {
  const char* text = std::getenv("TOVENIX_RECORD_BENCH_SECONDS");
  const int seconds = text ? std::atoi(text) : 2;
  return seconds > 0 ? seconds : 2;
}

void BM_Record1080pWithSound(benchmark::State& state) {
  const int seconds = bench_seconds();
  // A few pictures shown in turn: making a new 8 MB picture each frame would measure the feeder.
  std::vector<std::vector<std::uint8_t>> pictures;
  for (int i = 0; i < 8; ++i) pictures.push_back(make_frame(i));
  for (auto _ : state) {
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("tovenix-bench-" + std::to_string(getpid()));
    platform::fake::FakeDesktop desktop(root);
    platform::MonitorRecord monitor;
    monitor.handle = 1;
    monitor.width = kWidth;
    monitor.height = kHeight;
    desktop.display->add_monitor(monitor, {}, true);
    desktop.audio_capture->play_tone(1000, 0.25F);
    // The first picture moves into the screen; the feeder puts it back when it shows the next.
    desktop.screen_streams->show(kWidth, kHeight, std::move(pictures[0]));
    TaskRuntime tasks;
    core::App app(desktop.platform, tasks);
    app.main_thread_id.set(std::this_thread::get_id());

    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
      std::size_t n = 0, shown = 0;  // the picture the screen holds
      auto next = std::chrono::steady_clock::now();
      while (feeding.load()) {
        n = (n + 1) % pictures.size();
        {
          // The pictures are swapped in and out of the screen rather than copied: an 8 MB copy (and a
          // fresh allocation) at 60 Hz on the two measured cores would be the feeder's cost, not ours.
          auto& screen = desktop.screen_streams->screen();
          std::lock_guard lock(screen.mutex);
          screen.pixels.swap(pictures[shown]);
          screen.pixels.swap(pictures[n]);
          shown = n;
          ++screen.waiting;
        }
        // A screen that changes at 60 Hz, as a display does: every grab finds a new picture, so a
        // repeated frame is the grab schedule's doing.
        next += std::chrono::microseconds(1'000'000 / 60);
        std::this_thread::sleep_until(next);
      }
    });
    StartRequest request;
    request.session = 1;
    request.hole = {0, 0, double(kWidth), double(kHeight)};
    request.stage_width = kWidth;
    request.stage_height = kHeight;
    request.fps = kFps;
    request.system_audio = true;
    const ProbeInput probe{1000, 1000, native_clock_now()};
    request.probes = std::vector<ProbeInput>{probe};
    const double cpu_began = process_cpu_seconds();
    const CoreTicks cores_began = allowed_core_ticks();
    const auto began = std::chrono::steady_clock::now();
    Result<bool> started = start_recording(app, request);
    if (!started || !*started) {
      feeding = false;
      feeder.join();
      state.SkipWithError(started ? "the start was stale" : started.error().c_str());
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(seconds * 250));
    const double rss_quarter = resident_mb();
    std::this_thread::sleep_for(std::chrono::milliseconds(seconds * 750));
    const double rss_end = resident_mb();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double cpu_ours = process_cpu_seconds() - cpu_began;
    const CoreTicks cores_now = allowed_core_ticks();
    // Busy share of the allowed cores over the recording, in cores.
    const double cores_busy = cores_now.total > cores_began.total
                                  ? cores_now.cores * (cores_now.busy - cores_began.busy) / (cores_now.total - cores_began.total)
                                  : 0;
    std::uint64_t dropped = 0, composed = 0, duplicated = 0, grabbed = 0;
    {
      auto slot = app.data.record.recording_slot.lock();
      auto record = slot->session->recorder->lock();
      dropped = record->dropped_frames;
      composed = record->composed_frames;
      duplicated = record->duplicated_frames;
      grabbed = record->frames;
    }
    std::uint64_t reads = 0, pictures = 0;
    {
      auto& screen = desktop.screen_streams->screen();
      std::lock_guard lock(screen.mutex);
      reads = screen.reads;
      pictures = screen.pictures;
    }
    const auto stop_began = std::chrono::steady_clock::now();
    StopResult stopped = stop_recording(app, std::nullopt, std::nullopt, 1);
    const double stop_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stop_began).count();
    feeding = false;
    feeder.join();
    if (!stopped.ok) state.SkipWithError(stopped.failure.value_or("the stop was not ok").c_str());
    state.counters["seconds"] = stopped.seconds;
    state.counters["frames_expected"] = stopped.seconds * kFps;
    state.counters["frames_dropped_by_us"] = static_cast<double>(dropped);
    state.counters["frames_composed"] = static_cast<double>(composed);
    state.counters["frames_duplicated"] = static_cast<double>(duplicated);
    state.counters["frames_grabbed"] = static_cast<double>(grabbed);
    // Why a slot went without a capture: the grab found no new picture (the feeder was late on the
    // loaded cores), or it never read (it woke too late for the slot, or the queue was full).
    state.counters["reads_without_new_picture"] = static_cast<double>(reads - pictures);
    state.counters["slots_without_read"] = std::max(0.0, static_cast<double>(composed) - static_cast<double>(reads));
    // Composed frames that show the same capture as the one before on a screen that changes every
    // frame (reference: none).
    state.counters["repeats_percent"] = composed ? 100.0 * static_cast<double>(duplicated) / static_cast<double>(composed) : 0;
    state.counters["stop_ms"] = stop_ms;
    state.counters["stop_limit_ms"] = 1000;
    state.counters["rss_quarter_mb"] = rss_quarter;
    state.counters["rss_end_mb"] = rss_end;
    // Processor time over the recording in cores: this process, and every process on the cores it may
    // run on (ours included), of how many there are.
    state.counters["cores_ours"] = cpu_ours / wall;
    state.counters["cores_busy_all"] = cores_busy;
    state.counters["cores_allowed"] = cores_now.cores;
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
}
BENCHMARK(BM_Record1080pWithSound)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tovenix::record::bench

BENCHMARK_MAIN();
