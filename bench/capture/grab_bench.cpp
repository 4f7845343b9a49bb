// Reading a whole 3840 x 2160 screen through the display service: the shared-memory way (the
// capture's primary way) beside one memcpy of a frame of the same size (the floor) and the GetImage
// way. Between timed reads a pixel of the screen is changed, so every read brings a new picture;
// one more benchmark times a read that finds nothing changed. The read is the server's copy into the
// shared segment plus our conversion to RGBA: the server's copy alone is timed too, and so is the
// conversion alone, of a frame in memory, with the writes that go past the cache and with ordinary
// ones. The memcpy and the read both write into memory written before. Each read also reports the
// processor time the X server spent on it (server_ms): when the server and the benchmark share one
// core, the wall time of a read is about ours plus the server's. To time that case, run the whole
// session on one processor (taskset -c N scripts/desktop --size 3840x2160x24 -- capture_bench): the
// read then cuts the frame into pieces of another size, as it does on any one-processor machine.

#include "grab_bench.h"

#include <benchmark/benchmark.h>

#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/linux/x11_display.h"
#include "platform/linux/x11_pixels.h"

// Last: Xlib's macros would rewrite names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace tovenix::capture::bench {
namespace {

using platform::FrameRead;
using platform::SourceKind;

struct Screen {
  platform::Platform platform;
  std::unique_ptr<platform::Display> display = platform::linux::make_display(platform);
  ::Display* painter = XOpenDisplay(nullptr);
  GC gc = painter ? XCreateGC(painter, DefaultRootWindow(painter), 0, nullptr) : nullptr;
  unsigned long colour = 0;

  // The X server's process, from the other end of our connection to it, when that is a local socket.
  pid_t server = [this] {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (!painter || getsockopt(ConnectionNumber(painter), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return pid_t{0};
    return peer.pid;
  }();

  // The time the X server has spent running so far, in nanoseconds, summed over its threads; 0 when
  // it cannot be read. On one core the server's share of a grab is not in our own processor time.
  std::uint64_t server_busy_ns() const {
    if (server <= 0) return 0;
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(server) + "/task", error)) {
      std::ifstream stat(task.path() / "schedstat");
      std::uint64_t ns = 0;
      if (stat >> ns) total += ns;
    }
    return total;
  }

  // Changes one pixel of the root window and waits until the server has drawn it.
  void touch() {
    XSetForeground(painter, gc, ++colour & 0xFFFFFF);
    XFillRectangle(painter, DefaultRootWindow(painter), gc, 5, 5, 1, 1);
    XSync(painter, False);
  }
};

Screen& screen() {
  static Screen s;
  return s;
}

// How a timed read finds the picture's buffer: kept from the last read, as the capture's own frame
// is between captures, or new, as on a source's first read. A new vector is cleared before the read
// writes it; its memory is the last one's, given back by the allocator, so no page comes in afresh.
enum class Buffer { Kept, Fresh };

void run_source(benchmark::State& state, SourceKind kind, bool change, Buffer buffer = Buffer::Kept) {
  Screen& s = screen();
  if (!s.painter) {
    state.SkipWithError("cannot open the X display");
    return;
  }
  const platform::MonitorRecord monitor = s.display->monitors().at(0);
  auto source = s.display->open_source(monitor, kind);
  if (!source) {
    state.SkipWithError(("cannot open the source: " + source.error().step).c_str());
    return;
  }
  const FrameRect whole{0, 0, std::uint32_t(monitor.width), std::uint32_t(monitor.height)};
  std::vector<std::uint8_t> rgba;
  (void)(*source)->read(whole, rgba);
  std::uint64_t server_ns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (change) s.touch();
    if (buffer == Buffer::Fresh) std::vector<std::uint8_t>().swap(rgba);
    const std::uint64_t server_before = s.server_busy_ns();
    state.ResumeTiming();
    auto read = (*source)->read(whole, rgba);
    state.PauseTiming();
    server_ns += s.server_busy_ns() - server_before;
    state.ResumeTiming();
    if (!read || *read != (change ? FrameRead::Picture : FrameRead::NoNewFrame)) {
      state.SkipWithError("the read did not give what was expected");
      return;
    }
    benchmark::DoNotOptimize(rgba.data());
  }
  // The server's processor time per read, in milliseconds: with ours, what one core must do.
  state.counters["server_ms"] = benchmark::Counter(static_cast<double>(server_ns) / 1e6,
                                                   benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * whole.width * whole.height * 4);
  state.counters["width"] = whole.width;
  state.counters["height"] = whole.height;
}

void BM_GrabXShmScreen(benchmark::State& state) { run_source(state, SourceKind::Primary, true); }
void BM_GrabXShmScreenFreshBuffer(benchmark::State& state) {
  run_source(state, SourceKind::Primary, true, Buffer::Fresh);
}
void BM_GrabXShmScreenUnchanged(benchmark::State& state) { run_source(state, SourceKind::Primary, false); }
void BM_Reference_XGetImageScreen(benchmark::State& state) { run_source(state, SourceKind::LastResort, true); }

void BM_Reference_MemcpyFrame(benchmark::State& state) {
  const platform::MonitorRecord monitor = screen().display->monitors().at(0);
  const std::size_t bytes = std::size_t(monitor.width) * monitor.height * 4;
  std::vector<std::uint8_t> from(bytes, 7), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}

// The server's share of a grab alone: one shared-memory request for the whole screen into a segment
// as large as the screen, and nothing done with the pixels.
void BM_Reference_ServerCopyScreen(benchmark::State& state) {
  Screen& s = screen();
  if (!s.painter) {
    state.SkipWithError("cannot open the X display");
    return;
  }
  const int number = DefaultScreen(s.painter);
  XShmSegmentInfo segment{};
  XImage* image = XShmCreateImage(s.painter, DefaultVisual(s.painter, number), DefaultDepth(s.painter, number),
                                  ZPixmap, nullptr, &segment, DisplayWidth(s.painter, number),
                                  DisplayHeight(s.painter, number));
  segment.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
  segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  segment.readOnly = False;
  XShmAttach(s.painter, &segment);
  XSync(s.painter, False);
  shmctl(segment.shmid, IPC_RMID, nullptr);
  (void)XShmGetImage(s.painter, DefaultRootWindow(s.painter), image, 0, 0, AllPlanes);
  std::uint64_t server_ns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.touch();
    const std::uint64_t server_before = s.server_busy_ns();
    state.ResumeTiming();
    const bool read = XShmGetImage(s.painter, DefaultRootWindow(s.painter), image, 0, 0, AllPlanes);
    state.PauseTiming();
    server_ns += s.server_busy_ns() - server_before;
    state.ResumeTiming();
    if (!read) {
      state.SkipWithError("the server refused the read");
      break;
    }
  }
  state.counters["server_ms"] =
      benchmark::Counter(static_cast<double>(server_ns) / 1e6, benchmark::Counter::kAvgIterations);
  XShmDetach(s.painter, &segment);
  XSync(s.painter, False);
  shmdt(segment.shmaddr);
  image->data = nullptr;
  XDestroyImage(image);
}

// A frame of the usual blue-green-red-unused words, as the server leaves it in the segment.
std::vector<std::uint8_t> server_frame(std::size_t bytes) {
  std::vector<std::uint8_t> frame(bytes);
  for (std::size_t i = 0; i < bytes; ++i) frame[i] = static_cast<std::uint8_t>(i * 7);
  return frame;
}

// Converts a frame the size of the screen, as the read does after the server's copy.
void run_conversion(benchmark::State& state, bool streamed) {
  const platform::MonitorRecord monitor = screen().display->monitors().at(0);
  const auto width = std::uint32_t(monitor.width), height = std::uint32_t(monitor.height);
  const std::size_t bytes = std::size_t{width} * height * 4;
  const std::vector<std::uint8_t> from = server_frame(bytes);
  std::vector<std::uint8_t> to(bytes);
  const platform::linux::PixelLayout layout;
  for (auto _ : state) {
    if (streamed) {
      platform::linux::server_rows_to_rgba_streamed(layout, from.data(), std::size_t{width} * 4, to.data(), width,
                                                    height);
    } else {
      for (std::uint32_t row = 0; row < height; ++row) {
        const std::size_t at = std::size_t{width} * 4 * row;
        platform::linux::server_row_to_rgba(layout, from.data() + at, to.data() + at, width);
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}

void BM_ConvertFrameStreamed(benchmark::State& state) { run_conversion(state, true); }
void BM_ConvertFrameCached(benchmark::State& state) { run_conversion(state, false); }

}  // namespace

void register_grab_benchmarks() {
  benchmark::RegisterBenchmark("BM_ConvertFrameStreamed", BM_ConvertFrameStreamed)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ConvertFrameCached", BM_ConvertFrameCached)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_GrabXShmScreen", BM_GrabXShmScreen)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_GrabXShmScreenFreshBuffer", BM_GrabXShmScreenFreshBuffer)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_GrabXShmScreenUnchanged", BM_GrabXShmScreenUnchanged)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Reference_ServerCopyScreen", BM_Reference_ServerCopyScreen)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Reference_MemcpyFrame", BM_Reference_MemcpyFrame)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Reference_XGetImageScreen", BM_Reference_XGetImageScreen)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace tovenix::capture::bench
