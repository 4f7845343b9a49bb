// Reading a 1920 x 1080 frame for a recording with our own window left out (another program's window
// filling the screen, ours on top of it), beside the screenshot source reading the same rectangle from
// the root window, which would include ours. Needs the test desktop (scripts/desktop); elsewhere each
// benchmark reports that it was skipped.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/linux/x11_screen_stream.h"
#include "platform/linux/x11_sources.h"
#include "platform/platform.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Status
#undef Bool

namespace tovenix::platform::bench {
namespace {

constexpr std::uint32_t kWidth = 1920, kHeight = 1080;

// Another program's window over the whole screen and one of ours on top, both painted by the server.
class Desktop {
 public:
  // Only inside the test desktop (which names its run folder): never on a user's own screen.
  Desktop() : x_(std::getenv("TOVENIX_RUN_ROOT") ? XOpenDisplay(nullptr) : nullptr) {
    if (!x_) return;
    window(getpid() + 1, 0x3060A0);
    overlay_ = window(getpid(), 0xE0E0E0);
  }
  ~Desktop() {
    if (x_) XCloseDisplay(x_);
  }
  bool ready() const {
    return x_ && DisplayWidth(x_, DefaultScreen(x_)) >= int(kWidth) && DisplayHeight(x_, DefaultScreen(x_)) >= int(kHeight);
  }
  // Our window on top, which the stream leaves out as it leaves out the capture overlay.
  std::uint64_t overlay() const { return overlay_; }

 private:
  ::Window window(long pid, unsigned long colour) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = colour;
    ::Window w = XCreateWindow(x_, DefaultRootWindow(x_), 0, 0, kWidth, kHeight, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XChangeProperty(x_, w, XInternAtom(x_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XMapRaised(x_, w);
    XSync(x_, False);
    return w;
  }
  ::Display* x_;
  ::Window overlay_ = 0;
};

const MonitorRecord kMonitor{1, 0, 0, int(kWidth), int(kHeight), 96};

void BM_StreamReadBeneathOurWindow(benchmark::State& bench) {
  Desktop desktop;
  if (!desktop.ready()) return bench.SkipWithError("needs the test desktop at 1920x1080");
  Platform platform;
  auto streams = linux::make_screen_streams(platform);
  auto stream = streams->start_screen_stream(kMonitor, {desktop.overlay()});
  if (!stream) return bench.SkipWithError(stream.error().c_str());
  std::vector<std::uint8_t> rgba;
  for (auto _ : bench) {
    (*stream)->drain_pending();  // a full read every time, as when the screen keeps changing
    if (!(*stream)->read_frame({0, 0, kWidth, kHeight}, rgba)) return bench.SkipWithError("read failed");
    benchmark::DoNotOptimize(rgba.data());
  }
}
BENCHMARK(BM_StreamReadBeneathOurWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RootReadReference(benchmark::State& bench) {
  Desktop desktop;
  if (!desktop.ready()) return bench.SkipWithError("needs the test desktop at 1920x1080");
  auto source = linux::open_x11_source(kMonitor, SourceKind::Primary);
  if (!source) return bench.SkipWithError("no source");
  std::vector<std::uint8_t> rgba;
  std::uint32_t shift = 0;
  for (auto _ : bench) {
    // Alternating rectangles, so the source's "nothing changed" answer never short-cuts the read.
    shift ^= 1;
    if (!(*source)->read({shift, 0, kWidth - 1, kHeight}, rgba)) return bench.SkipWithError("read failed");
    benchmark::DoNotOptimize(rgba.data());
  }
}
BENCHMARK(BM_RootReadReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tovenix::platform::bench

BENCHMARK_MAIN();
