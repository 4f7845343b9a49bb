// The recording's screen stream, on the in-memory screen and on X11 (run under scripts/desktop, with and
// without a compositing manager): frames show the screen inside the crop; this program's windows never
// appear in them, whatever lies on top; a translucent window of another program is blended over what
// lies beneath; a drain makes the next read show the screen as it is; an unchanged screen gives no new
// frame; a crop outside the monitor is refused.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake/fake_screen_stream.h"
#include "platform/linux/x11_screen_stream.h"
#include "platform/platform.h"
#include "support/test_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#undef Status
#undef Bool

namespace tovenix::platform {
namespace {

using namespace std::chrono_literals;

struct Colour {
  std::uint8_t r, g, b;
};

// A rectangle of the monitor painted one colour, as a window of some program.
struct Patch {
  int x, y, width, height;
  Colour colour;
};

class StreamDesktop {
 public:
  virtual ~StreamDesktop() = default;
  virtual ScreenStreams& streams() = 0;
  virtual MonitorRecord monitor() = 0;
  // Another program's opaque window, on top of everything shown so far.
  virtual void show_foreign(const Patch& patch) = 0;
  // One of this program's windows that streams started from now on leave out (as the capture overlay
  // is), on top of everything shown so far; `managed` puts it under the window manager (framed)
  // rather than above it.
  virtual void show_left_out(const Patch& patch, bool managed) = 0;
  // One of this program's windows that is recorded as any other (as a pin is).
  virtual void show_own_kept(const Patch& patch) = 0;
  // The windows to leave out, as the recording names them when it starts a stream.
  virtual std::vector<std::uint64_t> left_out() const = 0;
  // Another program's window that lets half of what lies beneath show through.
  virtual void show_translucent(const Patch& patch) = 0;
  // Another program's window, mapped but cut away whole by an empty shape: on no pixel of the screen.
  virtual void show_cut_away(const Patch& patch) = 0;
};

// ---- the in-memory screen: the desktop below is painted straight into its pixels ----

class FakeStreamDesktop final : public StreamDesktop {
 public:
  // An empty desktop reads as opaque black, as the X11 stream shows one without a desktop picture.
  FakeStreamDesktop() : pixels_(std::size_t(kWidth) * kHeight * 4, 0) {
    for (std::size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
    streams_.show(kWidth, kHeight, pixels_);
  }
  ScreenStreams& streams() override { return streams_; }
  MonitorRecord monitor() override { return MonitorRecord{1, 0, 0, kWidth, kHeight, 96}; }
  void show_foreign(const Patch& p) override {
    paint(p, [&](std::uint8_t* px) { px[0] = p.colour.r, px[1] = p.colour.g, px[2] = p.colour.b; });
  }
  // A left-out window never reaches the frames of a stream that leaves it out; the fake screen holds
  // only what the frames show.
  void show_left_out(const Patch&, bool) override {}
  void show_own_kept(const Patch& p) override { show_foreign(p); }
  std::vector<std::uint64_t> left_out() const override { return {}; }
  void show_translucent(const Patch& p) override {
    paint(p, [&](std::uint8_t* px) {
      px[0] = static_cast<std::uint8_t>(p.colour.r / 2 + px[0] / 2);
      px[1] = static_cast<std::uint8_t>(p.colour.g / 2 + px[1] / 2);
      px[2] = static_cast<std::uint8_t>(p.colour.b / 2 + px[2] / 2);
    });
  }
  void show_cut_away(const Patch&) override {}

 private:
  static constexpr int kWidth = 640, kHeight = 480;
  void paint(const Patch& p, const std::function<void(std::uint8_t*)>& ink) {
    for (int y = p.y; y < p.y + p.height; ++y) {
      for (int x = p.x; x < p.x + p.width; ++x) {
        std::uint8_t* px = &pixels_[(std::size_t(y) * kWidth + x) * 4];
        ink(px);
        px[3] = 255;
      }
    }
    streams_.show(kWidth, kHeight, pixels_);
  }
  fake::FakeScreenStreams streams_;
  std::vector<std::uint8_t> pixels_;
};

// ---- X11: windows of another client stand for other programs; windows that name our process id are
// ours, as GTK's windows do, and the stream leaves out those it is told of ----

class X11StreamDesktop final : public StreamDesktop {
 public:
  X11StreamDesktop() : x_(connection()), streams_(linux::make_screen_streams(platform_)) {}
  ~X11StreamDesktop() override {
    for (::Window w : windows_) XDestroyWindow(x_, w);
    XSync(x_, False);
  }
  ScreenStreams& streams() override { return *streams_; }
  MonitorRecord monitor() override {
    const int screen = DefaultScreen(x_);
    return MonitorRecord{1, 0, 0, DisplayWidth(x_, screen), DisplayHeight(x_, screen), 96};
  }
  void show_foreign(const Patch& p) override { create(p, getpid() + 1, false, false); }
  void show_left_out(const Patch& p, bool managed) override { left_out_.push_back(create(p, getpid(), managed, false)); }
  void show_own_kept(const Patch& p) override { create(p, getpid(), false, false); }
  std::vector<std::uint64_t> left_out() const override { return left_out_; }
  void show_translucent(const Patch& p) override { create(p, getpid() + 1, false, true); }
  void show_cut_away(const Patch& p) override {
    const ::Window w = create(p, getpid() + 1, false, false);
    XShapeCombineRectangles(x_, w, ShapeBounding, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    XSync(x_, False);
  }

 private:
  ::Window create(const Patch& p, long pid, bool managed, bool translucent) {
    const int screen = DefaultScreen(x_);
    XSetWindowAttributes a{};
    a.override_redirect = managed ? False : True;
    unsigned long mask = CWOverrideRedirect | CWBackPixel | CWBorderPixel;
    Visual* visual = DefaultVisual(x_, screen);
    int depth = DefaultDepth(x_, screen);
    const unsigned long rgb = (unsigned long)p.colour.r << 16 | (unsigned long)p.colour.g << 8 | p.colour.b;
    a.background_pixel = rgb;
    if (translucent) {
      XVisualInfo info{};
      if (!XMatchVisualInfo(x_, screen, 32, TrueColor, &info)) {
        ADD_FAILURE() << "no 32-bit visual";
        return 0;
      }
      visual = info.visual;
      depth = 32;
      a.colormap = XCreateColormap(x_, DefaultRootWindow(x_), visual, AllocNone);
      mask |= CWColormap;
      // Premultiplied: half of the colour at alpha one half.
      a.background_pixel = 0x80000000ul | ((rgb >> 1) & 0x7F7F7Ful);
    }
    ::Window w = XCreateWindow(x_, DefaultRootWindow(x_), p.x, p.y, p.width, p.height, 0, depth, InputOutput, visual,
                               mask, &a);
    windows_.push_back(w);
    XChangeProperty(x_, w, XInternAtom(x_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XMapRaised(x_, w);
    XSync(x_, False);
    return w;
  }
  // One connection for every test: a new one could be given the ids of the last test's windows, which
  // a window manager still busy with those (framing a managed one) would then act on.
  static ::Display* connection() {
    static ::Display* shared = XOpenDisplay(nullptr);
    return shared;
  }

  ::Display* x_;
  Platform platform_;
  std::unique_ptr<ScreenStreams> streams_;
  std::vector<::Window> windows_;
  std::vector<std::uint64_t> left_out_;
};

using DesktopFactory = std::function<std::unique_ptr<StreamDesktop>()>;

class ScreenStreamTest : public ::testing::TestWithParam<DesktopFactory> {
 protected:
  void SetUp() override {
    if (GetParam() == nullptr) {
      if (!tovenix::testing::in_test_desktop()) GTEST_SKIP() << "needs the test desktop (run under scripts/desktop)";
      desktop_ = std::make_unique<X11StreamDesktop>();
    } else {
      desktop_ = GetParam()();
    }
    start_stream();
  }

  // A new stream, told of the left-out windows shown so far.
  void start_stream() {
    stream_.reset();
    auto stream = desktop_->streams().start_screen_stream(desktop_->monitor(), desktop_->left_out());
    ASSERT_TRUE(stream) << stream.error();
    stream_ = std::move(*stream);
  }

  static std::string text(const std::vector<std::uint8_t>& rgba, std::uint32_t width, int x, int y) {
    const std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
           std::to_string(p[3]);
  }

  // Reads until the pixel at (x, y) of the crop is `want` (the server and the window manager draw on
  // their own time), and returns the last picture read.
  std::vector<std::uint8_t> read_until(const FrameRect& crop, int x, int y, const std::string& want) {
    std::vector<std::uint8_t> rgba;
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    std::string seen;
    while (std::chrono::steady_clock::now() < give_up) {
      stream_->drain_pending();
      auto read = stream_->read_frame(crop, rgba);
      EXPECT_TRUE(read) << read.error();
      if (!read) break;
      EXPECT_EQ(*read, StreamFrame::Picture);
      EXPECT_EQ(rgba.size(), std::size_t(crop.width) * crop.height * 4);
      seen = text(rgba, crop.width, x, y);
      if (seen == want) return rgba;
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "pixel (" << x << ", " << y << ") stayed " << seen << ", wanted " << want;
    return rgba;
  }

  std::unique_ptr<StreamDesktop> desktop_;
  std::unique_ptr<ScreenStream> stream_;
};

TEST_P(ScreenStreamTest, FramesLeaveOutTheWindowsNamedAtTheStartAndShowEveryOther) {
  desktop_->show_foreign({100, 100, 300, 200, {200, 30, 40}});
  // Left out over the middle, framed by the window manager and not; another program's window over
  // part of them.
  desktop_->show_left_out({150, 120, 200, 160, {20, 20, 240}}, false);
  desktop_->show_left_out({120, 150, 100, 100, {20, 240, 20}}, true);
  desktop_->show_foreign({300, 100, 60, 60, {250, 250, 0}});
  start_stream();
  ASSERT_TRUE(stream_->leaves_out_windows());
  const FrameRect crop{100, 100, 300, 200};
  auto rgba = read_until(crop, 210, 10, "250,250,0,255");
  for (auto [x, y] : {std::pair{50, 50}, {100, 100}, {40, 90}, {150, 150}, {299, 199}}) {
    EXPECT_EQ(text(rgba, crop.width, x, y), "200,30,40,255") << "at " << x << ", " << y;
  }
  // Where no window lies the desktop shows.
  auto empty = read_until(FrameRect{500, 400, 20, 20}, 10, 10, "0,0,0,255");
  EXPECT_EQ(text(empty, 20, 0, 0), "0,0,0,255");
  // Another of our windows that was not named (a pin) is recorded as the user sees it.
  desktop_->show_own_kept({500, 390, 40, 40, {20, 200, 240}});
  auto kept = read_until(FrameRect{500, 400, 20, 20}, 10, 10, "20,200,240,255");
  EXPECT_EQ(text(kept, 20, 0, 0), "20,200,240,255");
}

TEST_P(ScreenStreamTest, ATranslucentWindowOfAnotherProgramIsBlendedOverWhatLiesBeneath) {
  desktop_->show_foreign({100, 100, 200, 200, {0, 0, 200}});
  desktop_->show_translucent({150, 150, 100, 100, {200, 0, 0}});
  const FrameRect crop{100, 100, 200, 200};
  auto rgba = read_until(crop, 100, 100, "100,0,100,255");
  EXPECT_EQ(text(rgba, crop.width, 10, 10), "0,0,200,255");
  // A translucent window over the whole crop still shows what lies beneath it.
  const FrameRect inside{160, 160, 50, 50};
  auto within = read_until(inside, 25, 25, "100,0,100,255");
  EXPECT_EQ(text(within, inside.width, 0, 0), "100,0,100,255");
}

TEST_P(ScreenStreamTest, AWindowCutAwayByAnEmptyShapeIsNotRecorded) {
  desktop_->show_foreign({100, 100, 200, 200, {0, 0, 200}});
  desktop_->show_cut_away({120, 120, 100, 100, {200, 0, 0}});
  desktop_->show_foreign({280, 100, 20, 20, {250, 250, 0}});
  const FrameRect crop{100, 100, 200, 200};
  auto rgba = read_until(crop, 190, 10, "250,250,0,255");
  EXPECT_EQ(text(rgba, crop.width, 50, 50), "0,0,200,255");
}

TEST_P(ScreenStreamTest, AnUnchangedScreenGivesNoNewFrameUntilItChangesOrIsDrained) {
  desktop_->show_foreign({100, 100, 100, 100, {10, 200, 10}});
  const FrameRect crop{110, 110, 50, 40};
  std::vector<std::uint8_t> rgba = read_until(crop, 0, 0, "10,200,10,255");
  // A compositing manager may still be repainting what it was shown; once it is done, no frame waits.
  bool settled = false;
  for (auto give_up = std::chrono::steady_clock::now() + 5s; !settled && std::chrono::steady_clock::now() < give_up;) {
    auto again = stream_->read_frame(crop, rgba);
    ASSERT_TRUE(again) << again.error();
    settled = *again == StreamFrame::NoNewFrame;
    if (!settled) std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(settled);
  EXPECT_EQ(rgba.size(), std::size_t(crop.width) * crop.height * 4);
  stream_->drain_pending();
  auto drained = stream_->read_frame(crop, rgba);
  ASSERT_TRUE(drained) << drained.error();
  EXPECT_EQ(*drained, StreamFrame::Picture);
  EXPECT_EQ(text(rgba, crop.width, 0, 0), "10,200,10,255");
}

TEST_P(ScreenStreamTest, ACropOutsideTheMonitorIsRefused) {
  const MonitorRecord m = desktop_->monitor();
  const auto w = static_cast<std::uint32_t>(m.width), h = static_cast<std::uint32_t>(m.height);
  std::vector<std::uint8_t> rgba;
  for (const FrameRect& crop : {FrameRect{0, 0, 0, 10}, FrameRect{w, 0, 1, 1}, FrameRect{w - 10, 0, 11, 10},
                                FrameRect{0, h - 1, 1, 2}}) {
    auto read = stream_->read_frame(crop, rgba);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "The selection is outside the screen.");
  }
}

std::string backend_name(const ::testing::TestParamInfo<DesktopFactory>& info) {
  return info.param ? "memory" : "desktop";
}
INSTANTIATE_TEST_SUITE_P(Fake, ScreenStreamTest,
                         ::testing::Values(DesktopFactory([] { return std::make_unique<FakeStreamDesktop>(); })),
                         backend_name);
INSTANTIATE_TEST_SUITE_P(X11, ScreenStreamTest, ::testing::Values(DesktopFactory()), backend_name);

}  // namespace
}  // namespace tovenix::platform
