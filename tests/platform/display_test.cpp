// The display service: the fake's contract, the X11 backend's pure parts, and (on a desktop) the X11
// backend itself, which must give back pixel for pixel a picture shown on the screen and hear of
// changes to the screen's size and monitors.

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_desktop.h"
#include "platform/fake/fake_display.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_monitors.h"
#include "platform/linux/x11_pixels.h"
#include "support/canvas_over.h"
#include "support/test_env.h"

// Last: Xlib's macros (None, Status) would rewrite names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include "x11_desktop.h"

namespace tovenix::platform {
namespace {

using namespace std::chrono_literals;

using test::canvas_over;

// The picture a read gives, shaded by the rule: what a canvas must hold after the read.
std::vector<std::uint32_t> shaded_by_rule(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                          std::uint32_t height, std::uint8_t shade) {
  // The words start at zero and are packed without row padding, so pixel (x, y) is word y * width
  // + x and a test can compare the whole vector with its own canvas using ==.
  std::vector<std::uint32_t> words(std::size_t{width} * height);
  shade_rgba_rows(rgba.data(), width, 0, height,
                  canvas_over(reinterpret_cast<std::uint8_t*>(words.data()), std::size_t{width} * 4, width, height, shade));
  return words;
}

// Rectangles are half open: the first monitor holds x 0 to 1919 and the second starts at 2001. The
// gap's odd width of 81 columns is what allows an exact tie: x 1960 is 41 from column 1919 and 41
// from column 2001.
TEST(NearestMonitor, TakesTheHolderElseTheClosestRectangle) {
  const std::vector<MonitorRecord> monitors = {{1, 0, 0, 1920, 1080, 96}, {2, 2001, 0, 1280, 1024, 96}};
  struct Case {
    ScreenPoint point;
    std::uint64_t handle;
  } cases[] = {
      {{0, 0}, 1},       {{1919, 1079}, 1},
      {{2001, 0}, 2},    {{1950, 10}, 1},  // 31 pixels from the first, 51 from the second
      {{1970, 10}, 2},   {{1960, 10}, 1},  // equal distances: the first listed
      {{-100, -100}, 1}, {{5000, 5000}, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearest_monitor(monitors, c.point)->handle, c.handle) << c.point.x << "," << c.point.y;
  }
  // With an empty list there is nothing to choose, so the result is empty and a caller has to test
  // it before following it. The loop above may follow it at once because its list has two
  // monitors.
  EXPECT_FALSE(nearest_monitor({}, {0, 0}));
}

// A source compares a read with what it gave before. The same rectangle over unchanged pixels is
// no new frame, while another rectangle or newly set pixels bring a picture again, even when
// nothing else has happened.
TEST(FakeDisplay, SourcesAnswerNoNewFrameUntilThePixelsChange) {
  fake::FakeDisplay display;
  const MonitorRecord monitor{5, 100, 0, 4, 3, 96};
  display.add_monitor(monitor);
  auto source = display.open_source(monitor, SourceKind::Primary);
  ASSERT_TRUE(source);
  EXPECT_EQ((*source)->width(), 4u);
  std::vector<std::uint8_t> rgba;
  // The rectangle counts from the monitor's own corner, not the desktop's: the monitor lies at x
  // 100, yet x 1 here means its second column.
  const FrameRect rect{1, 1, 2, 2};
  ASSERT_EQ(*(*source)->read(rect, rgba), FrameRead::Picture);
  const std::vector<std::uint8_t> all = display.pixels(5);
  // Compares the first of the two rows read. Row 1 of a monitor 4 pixels wide starts at pixel 4,
  // so columns 1 and 2 are pixels 5 and 6, bytes 20 to 27 of the full picture.
  EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin(), rgba.begin() + 8),
            std::vector<std::uint8_t>(all.begin() + (4 + 1) * 4, all.begin() + (4 + 3) * 4));
  EXPECT_EQ(*(*source)->read(rect, rgba), FrameRead::NoNewFrame);
  EXPECT_EQ(*(*source)->read(FrameRect{0, 0, 4, 3}, rgba), FrameRead::Picture);
  display.set_pixels(5, std::vector<std::uint8_t>(4 * 3 * 4, 7));
  EXPECT_EQ(*(*source)->read(FrameRect{0, 0, 4, 3}, rgba), FrameRead::Picture);
  EXPECT_EQ(rgba, std::vector<std::uint8_t>(4 * 3 * 4, 7));
  // Column 3 plus a width of 2 ends at 5 on a monitor 4 wide, so the read fails as a whole and is
  // not cut down to the part that fits.
  EXPECT_FALSE((*source)->read(FrameRect{3, 0, 2, 1}, rgba));
  EXPECT_EQ(display.open_now(), 1u);
  // This resets the pointer held inside the result, which destroys the source. The count of open
  // sources has to follow the object's lifetime, going from 1 to 0.
  source->reset();
  EXPECT_EQ(display.open_now(), 0u);
}

TEST(FakeDisplay, AShadedReadShadesThePictureItReads) {
  fake::FakeDisplay display;
  const MonitorRecord monitor{5, 0, 0, 4, 3, 96};
  display.add_monitor(monitor);
  auto source = display.open_source(monitor, SourceKind::Primary);
  ASSERT_TRUE(source);
  // The filler is a value the shading would have to overwrite, so a pixel the read skipped would
  // show up in the comparison with the rule.
  std::vector<std::uint32_t> words(4 * 3, 0xDEADBEEF);
  // The canvas is a view of the words: 16 bytes a row is 4 pixels of 4 bytes, so it has exactly
  // the size of the monitor read below.
  const ShadedCanvas canvas = canvas_over(reinterpret_cast<std::uint8_t*>(words.data()), 16, 4, 3, 0x38);
  std::vector<std::uint8_t> rgba;
  bool shaded = false;
  ASSERT_EQ(*(*source)->read_shaded(FrameRect{0, 0, 4, 3}, rgba, canvas, shaded), FrameRead::Picture);
  EXPECT_TRUE(shaded);
  EXPECT_EQ(rgba, display.pixels(5));
  EXPECT_EQ(words, shaded_by_rule(rgba, 4, 3, 0x38));
  // The flag is an output of each call, not a latch: it is still true from the read before, and a
  // read without a new frame must set it back to false.
  EXPECT_EQ(*(*source)->read_shaded(FrameRect{0, 0, 4, 3}, rgba, canvas, shaded), FrameRead::NoNewFrame);
  EXPECT_FALSE(shaded);
  // The canvas is 4 by 3 and the rectangle 2 by 3. The mismatch costs only the shading: the
  // picture is still read, and the flag tells the caller that the canvas does not show it.
  ASSERT_EQ(*(*source)->read_shaded(FrameRect{0, 0, 2, 3}, rgba, canvas, shaded), FrameRead::Picture);
  EXPECT_FALSE(shaded) << "a canvas of another size";
}

// One handler is kept at a time. A second registration replaces the first, which is why the first
// list stays at one entry after the last change.
TEST(FakeDisplay, AChangeReachesTheLatestHandlerWhichMayReadTheMonitorsAgain) {
  fake::FakeDisplay display;
  display.simulate_display_change(800, 600);  // nobody watches yet: nothing to call

  std::vector<std::pair<std::int32_t, std::int32_t>> first, second;
  std::size_t monitors_seen = 0;
  // The handler asks the display for its monitors while the change is still being reported, so the
  // fake has to be in a state where that call works and already shows the new monitor.
  ASSERT_TRUE(display.watch_display_changes([&](std::int32_t w, std::int32_t h) {
    first.emplace_back(w, h);
    monitors_seen = display.monitors().size();
  }));
  display.add_monitor({1, 0, 0, 1280, 720, 96});
  display.simulate_display_change(1280, 720);
  // Exactly one entry also shows that adding the monitor called nobody; the explicit change did.
  EXPECT_EQ(first, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1280, 720}}));
  EXPECT_EQ(monitors_seen, 1u);

  ASSERT_TRUE(display.watch_display_changes([&](std::int32_t w, std::int32_t h) { second.emplace_back(w, h); }));
  display.simulate_display_change(2560, 1440);
  EXPECT_EQ(first.size(), 1u);
  EXPECT_EQ(second, (std::vector<std::pair<std::int32_t, std::int32_t>>{{2560, 1440}}));
}

// The display object is still made when no server answers. The failure shows in its calls instead:
// watching is refused and the list of monitors is empty, so callers need no null check but must
// handle both.
TEST(X11Display, WithoutADisplayChangesCannotBeWatched) {
  tovenix::testing::ScopedEnv env;
  env.set("DISPLAY", ":31999");  // no server listens there
  Platform platform;
  auto display = linux::make_display(platform);
  EXPECT_FALSE(display->watch_display_changes([](std::int32_t, std::int32_t) {}));
  EXPECT_TRUE(display->monitors().empty());
}

TEST(XftDpi, ReadsTheLastNumericValueOfTheResource) {
  struct Case {
    const char* resources;
    std::optional<double> dpi;
  } cases[] = {
      {"Xft.dpi:\t144\n", 144},
      {"Xft.antialias:\t1\nXft.dpi:  120.5 \nXft.hinting:\t1\n", 120.5},
      {"Xft.dpi:\t96\nXft.dpi:\t192\n", 192},
      {"*dpi:\t144\n", std::nullopt},
      {"Xft.dpi:\tlarge\n", std::nullopt},
      {"Xft.dpix:\t144\n", std::nullopt},
      {"", std::nullopt},
  };
  // The name must match in full: neither the wildcard form nor a longer name counts. Blanks around
  // the number are skipped, a word in place of a number gives no value, and of two lines the later
  // wins, 192 over 96.
  for (const Case& c : cases) EXPECT_EQ(linux::parse_xft_dpi(c.resources), c.dpi) << c.resources;
  // The result never falls below 96 here: a missing value, 72 and -5 all end there. Above it the
  // value is rounded, 120.5 to 121, and one too large for 32 bits is clamped to the largest, so
  // the conversion cannot overflow.
  EXPECT_EQ(linux::effective_dpi(std::nullopt), 96u);
  EXPECT_EQ(linux::effective_dpi(72), 96u);
  EXPECT_EQ(linux::effective_dpi(-5), 96u);
  EXPECT_EQ(linux::effective_dpi(120.5), 121u);
  EXPECT_EQ(linux::effective_dpi(1e30), 4294967295u);
  // A toolkit that scales windows by a whole number scales them whatever the resource says.
  EXPECT_EQ(linux::effective_dpi(std::nullopt, 2), 192u);
  // The larger of the two wins. A window scale of 2 stands for 2 * 96 = 192, which beats a
  // resource of 144 but not one of 240; the two are not multiplied.
  EXPECT_EQ(linux::effective_dpi(144, 2), 192u);
  EXPECT_EQ(linux::effective_dpi(240, 2), 240u);
}

TEST(X11Pixels, ServerWordsBecomeRgbaWithFullAlpha) {
  // Two pixels as they lie in memory. Read with the low byte first, the first is the word
  // 0x00102030, so the mask 0xFF0000 finds red 0x10. The fourth byte, 0x00 or 0x7F, must not leak
  // into the alpha, which is 255 for both.
  const std::uint8_t bgrx[] = {0x30, 0x20, 0x10, 0x00, 0x03, 0x02, 0x01, 0x7F};
  std::uint8_t out[8] = {};
  auto common = linux::layout_from_masks(0xFF0000, 0xFF00, 0xFF, 32, false);
  ASSERT_TRUE(common);
  linux::server_row_to_rgba(*common, bgrx, out, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 8), (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 255, 1, 2, 3, 255}));
  // Red in the low byte, and a server of the other byte order.
  auto rgbx = linux::layout_from_masks(0xFF, 0xFF00, 0xFF0000, 32, false);
  // The same bytes under a mask with red in the low byte: red is now 0x30 and blue 0x10, so the
  // bytes keep their order and only the alpha changes.
  linux::server_row_to_rgba(*rgbx, bgrx, out, 1);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), (std::vector<std::uint8_t>{0x30, 0x20, 0x10, 255}));
  auto swapped = linux::layout_from_masks(0xFF0000, 0xFF00, 0xFF, 32, true);
  // With the high byte first the same four bytes are the word 0x30201000, and the unchanged masks
  // pick 0x20, 0x10 and 0x00.
  linux::server_row_to_rgba(*swapped, bgrx, out, 1);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 4), (std::vector<std::uint8_t>{0x20, 0x10, 0x00, 255}));
  // Layouts the conversion cannot handle are refused when the layout is made, so the row functions
  // never meet them: 16 bits a pixel here, and below a red and a green that share one mask.
  EXPECT_FALSE(linux::layout_from_masks(0xF800, 0x7E0, 0x1F, 16, false));
  EXPECT_FALSE(linux::layout_from_masks(0xFF0000, 0xFF0000, 0xFF, 32, false));
}

// Every row of every width and alignment, in both the cached and the streamed conversion and with
// each set of instructions this processor has, against the per-pixel rule worked out here from the
// masks; the bytes around the rows stay as they were.
TEST(X11Pixels, RowsOfAnyWidthAndAlignmentConvertLikeTheRule) {
  struct Masks {
    std::uint32_t red, green, blue;
    bool swapped;
  } layouts[] = {{0xFF0000, 0xFF00, 0xFF, false}, {0xFF, 0xFF00, 0xFF0000, false}, {0xFF0000, 0xFF00, 0xFF, true}};
  // Moves word and mask right together until the mask's lowest bit is set. For 0x00102030 and the
  // mask 0xFF00 that takes 8 steps and leaves 0x20. A mask of zero would never end the loop, so
  // the layouts above have none.
  const auto channel = [](std::uint32_t word, std::uint32_t mask) {
    while (!(mask & 1)) word >>= 1, mask >>= 1;
    return static_cast<std::uint8_t>(word & mask);
  };
  constexpr std::uint32_t kRows = 3, kGuard = 16, kLine = 64;
  std::vector<linux::BgrxKernel> kernels;
  for (const auto kernel : {linux::BgrxKernel::Shifts, linux::BgrxKernel::Shuffle, linux::BgrxKernel::Wide}) {
    // This relies on the kernels being declared from the least to the most demanding: one that
    // compares greater than the fastest the processor has cannot be run on it and is left out.
    if (kernel <= linux::fastest_bgrx_kernel()) kernels.push_back(kernel);
  }
  const auto kernel_name = [](linux::BgrxKernel kernel) {
    return kernel == linux::BgrxKernel::Wide ? "wide" : kernel == linux::BgrxKernel::Shuffle ? "shuffle" : "shifts";
  };
  std::vector<std::pair<Masks, linux::BgrxKernel>> cases;
  for (const linux::BgrxKernel kernel : kernels) {
    for (const Masks& m : layouts) cases.emplace_back(m, kernel);
  }
  for (const auto& [m, kernel] : cases) {
    auto layout = linux::layout_from_masks(m.red, m.green, m.blue, 32, m.swapped);
    ASSERT_TRUE(layout);
    // The widths lie on and around multiples of 4, 8, 16 and 24, so both a kernel's full blocks
    // and its leftover pixels are reached. Width 0 expects no output, and the guard bytes then
    // show that nothing was written.
    for (std::uint32_t width : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 24u, 25u, 37u, 1000u}) {
      const std::size_t stride = std::size_t{width} * 4 + 12;  // the server may pad its rows
      std::vector<std::uint8_t> server(stride * kRows);
      // The step 37 is odd, so the bytes run through all 256 values before they repeat; adding the
      // width gives each width other data.
      for (std::size_t i = 0; i < server.size(); ++i) server[i] = static_cast<std::uint8_t>(i * 37 + width);
      // The expected rows are packed without the 12 bytes of padding the source has. A conversion
      // that used the source's stride for its output would be wrong from the second row on.
      std::vector<std::uint8_t> expected;
      for (std::uint32_t row = 0; row < kRows; ++row) {
        for (std::uint32_t x = 0; x < width; ++x) {
          const std::uint8_t* p = &server[stride * row + std::size_t{x} * 4];
          // The byte shifted by 24 is widened to an unsigned word first, because 128 or more
          // shifted that far would not fit a signed int. The bytes shifted less far fit as they
          // are.
          std::uint32_t word = m.swapped ? std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]
                                         : std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
          expected.insert(expected.end(), {channel(word, m.red), channel(word, m.green), channel(word, m.blue), 255});
        }
      }
      // Where the rows start against a line of the cache.
      for (std::size_t shift : {0u, 4u, 8u, 12u, 16u, 28u, 32u, 44u, 48u, 60u}) {
        const std::string where = "width " + std::to_string(width) + ", shift " + std::to_string(shift) +
                                  ", red mask " + std::to_string(m.red) + (m.swapped ? ", swapped" : "") + ", " +
                                  kernel_name(kernel);
        // The alignment makes the shifts below mean the same place in a cache line on each run. At
        // shift 60 and width 1000 the rows take bytes 76 to 12075 of 12096, so guard bytes remain
        // behind even the largest case.
        alignas(kLine) static std::uint8_t out[kLine + kGuard * 2 + 1000 * 4 * kRows];
        std::fill(std::begin(out), std::end(out), 0xAB);
        // The front guard is 16 bytes, so the start that falls on a cache line is shift 48 (16 +
        // 48 = 64), not shift 0. Shifts are multiples of 4, which keeps each pixel aligned to its
        // own size.
        std::uint8_t* dst = out + kGuard + shift;
        linux::server_rows_to_rgba_streamed(*layout, server.data(), stride, dst, width, kRows, kernel);
        EXPECT_EQ(std::vector<std::uint8_t>(dst, dst + expected.size()), expected) << where;
        const auto untouched = [](const std::uint8_t* from, const std::uint8_t* to) {
          return std::all_of(from, to, [](std::uint8_t b) { return b == 0xAB; });
        };
        // Everything before the first pixel and after the last must still hold the filler, so a
        // kernel that stores a whole block over the end of a short row is caught.
        EXPECT_TRUE(untouched(std::begin(out), dst) && untouched(dst + expected.size(), std::end(out))) << where;

        // The filler goes back in before the second conversion, otherwise the streamed result left
        // in the buffer would satisfy the comparison even if nothing were written.
        std::fill(std::begin(out), std::end(out), 0xAB);
        for (std::uint32_t row = 0; row < kRows; ++row) {
          // The cached form takes one row at a time, so the caller steps through the rows itself:
          // by the padded stride in the source and by width * 4 in the output.
          linux::server_row_to_rgba(*layout, server.data() + stride * row, dst + std::size_t{width} * 4 * row, width,
                                    kernel);
        }
        EXPECT_EQ(std::vector<std::uint8_t>(dst, dst + expected.size()), expected) << where << ", cached";
      }
    }
  }
}

// The conversion that writes the shaded copy as well: the same RGBA as the plain one, and a copy that
// follows the shade rule pixel for pixel, for each set of instructions, at row widths and alignments
// that reach every part of the kernels (the copy lined up with the picture and not), with no byte
// written around either.
TEST(X11Pixels, RowsConvertAndShadeInOnePassLikeTheRules) {
  std::vector<linux::BgrxKernel> kernels;
  for (const auto kernel : {linux::BgrxKernel::Shifts, linux::BgrxKernel::Shuffle, linux::BgrxKernel::Wide}) {
    if (kernel <= linux::fastest_bgrx_kernel()) kernels.push_back(kernel);
  }
  auto bgrx = linux::layout_from_masks(0xFF0000, 0xFF00, 0xFF, 32, false);
  auto swapped = linux::layout_from_masks(0xFF0000, 0xFF00, 0xFF, 32, true);
  // Both layouts are followed without another check in the loops below, so the test has to stop
  // here if either is missing.
  ASSERT_TRUE(bgrx && swapped);
  constexpr std::uint32_t kRows = 3, kGuard = 64;
  for (const linux::BgrxKernel kernel : kernels) {
    for (const linux::PixelLayout& layout : {*bgrx, *swapped}) {
      for (std::uint32_t width : {1u, 5u, 8u, 17u, 37u, 300u}) {
        const std::size_t stride = std::size_t{width} * 4 + 12;
        std::vector<std::uint8_t> server(stride * kRows);
        // Every byte value shows up in every channel across the rows.
        for (std::size_t i = 0; i < server.size(); ++i) server[i] = static_cast<std::uint8_t>(i * 37 + width);
        std::vector<std::uint8_t> rgba(std::size_t{width} * 4 * kRows);
        // The plain conversion, compared with the masks in the test before this one, serves as the
        // reference here. It gives the expected picture and also the input from which the expected
        // shading is worked out.
        linux::server_rows_to_rgba_streamed(layout, server.data(), stride, rgba.data(), width, kRows, kernel);
        // Besides a middle value, the two ends: shade 0 keeps the colour entirely, and 255 leaves
        // nothing but ink.
        for (const std::uint8_t shade : {std::uint8_t{0x38}, std::uint8_t{0}, std::uint8_t{255}}) {
          std::vector<std::uint32_t> expected(std::size_t{width} * kRows);
          const ShadedCanvas rule =
              canvas_over(reinterpret_cast<std::uint8_t*>(expected.data()), std::size_t{width} * 4, width, kRows, shade);
          shade_rgba_rows(rgba.data(), width, 0, kRows, rule);
          for (std::size_t dst_shift : {0u, 4u, 36u}) {
            // The copy is placed at the picture's own alignment, then 4 and 16 bytes off it, since
            // a kernel that can write both with aligned stores in the first case cannot do so in
            // the others.
            for (std::size_t shaded_shift : {dst_shift, dst_shift + 4, dst_shift + 16}) {
              const std::string where = "width " + std::to_string(width) + ", shifts " + std::to_string(dst_shift) +
                                        "/" + std::to_string(shaded_shift) + ", shade " + std::to_string(shade) +
                                        ", kernel " + std::to_string(int(kernel)) + (layout.swapped ? ", swapped" : "");
              alignas(64) static std::uint8_t out[2 * kGuard + 300 * 4 * kRows];
              // Needs more room than the picture because its rows are padded. At width 300 and
              // shift 52 the last row ends at 116 + 2 * 1208 + 1200 = 3732 of 3792 bytes.
              alignas(64) static std::uint8_t dark[2 * kGuard + 300 * 4 * kRows + 64];
              std::fill(std::begin(out), std::end(out), 0xAB);
              std::fill(std::begin(dark), std::end(dark), 0xAB);
              std::uint8_t* dst = out + kGuard + dst_shift;
              std::uint8_t* shaded = dark + kGuard + shaded_shift;
              const std::size_t shaded_stride = std::size_t{width} * 4 + 8;  // a canvas may pad its rows
              // The kernel takes the part of the colour that is kept, not the shade: a shade of
              // 0x38, which is 56, is passed as 255 - 56 = 199.
              linux::server_rows_to_rgba_and_shaded_streamed(
                  layout, server.data(), stride, dst, width, kRows,
                  linux::ShadedRows{shaded, shaded_stride, 255u - shade}, kernel);
              EXPECT_EQ(std::vector<std::uint8_t>(dst, dst + rgba.size()), rgba) << where;
              std::vector<std::uint32_t> got(std::size_t{width} * kRows);
              for (std::uint32_t row = 0; row < kRows; ++row) {
                // Gathers the rows without their 8 bytes of padding, so that they can be compared
                // with the packed expectation. The bytes are copied because the buffer is an array
                // of bytes, not of words.
                std::memcpy(&got[std::size_t{width} * row], shaded + shaded_stride * row, std::size_t{width} * 4);
              }
              EXPECT_EQ(got, expected) << where;
              const auto untouched = [](const std::uint8_t* from, const std::uint8_t* to) {
                return std::all_of(from, to, [](std::uint8_t b) { return b == 0xAB; });
              };
              EXPECT_TRUE(untouched(std::begin(out), dst) && untouched(dst + rgba.size(), std::end(out))) << where;
              bool padding_kept = untouched(std::begin(dark), shaded);
              for (std::uint32_t row = 0; row < kRows; ++row) {
                const std::uint8_t* end_of_row = shaded + shaded_stride * row + std::size_t{width} * 4;
                // Between rows the 8 padding bytes must be untouched; after the last row the check
                // runs to the end of the buffer, which also catches a write past the canvas.
                padding_kept = padding_kept && untouched(end_of_row, row + 1 < kRows ? end_of_row + 8 : std::end(dark));
              }
              EXPECT_TRUE(padding_kept) << where;
            }
          }
        }
      }
    }
  }
}

// The shade rule is the colour under a layer of ink at alpha 255 - keep, (c keep + ink (255 - keep)) / 255
// rounded to nearest, for every colour, shade and ink byte.
TEST(ShadedCanvas, ShadeRoundsEachChannelToNearest) {
  // The two ends of the byte range are tried beside the ink's own values, so the rule holds for
  // more inks than the one in use.
  for (std::uint32_t ink : {0u, kShadeInk[0], kShadeInk[2], 255u}) {
    for (std::uint32_t keep = 0; keep < 256; ++keep) {
      for (std::uint32_t c = 0; c < 256; ++c) {
        // Adding half of the divisor before dividing rounds to nearest, and doubling both sides
        // keeps that half whole. For colour 1, keep 200 and ink 0 the exact value is 200 / 255,
        // about 0.78, and (400 + 255) / 510 gives 1. An exact half cannot occur because 255 is
        // odd.
        ASSERT_EQ(shade_channel(c, keep, ink), (2 * (c * keep + ink * (255 - keep)) + 255) / 510)
            << c << " * " << keep << " under " << ink;
      }
    }
  }
}

// ---- The X11 backend on a desktop ----

// A picture with no two neighbouring pixels alike, so any offset or channel mix-up shows.
std::vector<std::uint8_t> pattern(int width, int height, int seed) {
  std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
      // One step right changes red by 7 and one step down changes green by 11, modulo 256. The
      // seed moves the three channels by 1, 3 and 5, so pictures with the nearby seeds used here
      // differ at every pixel, and a stale picture cannot pass for a new one.
      p[0] = static_cast<std::uint8_t>(x * 7 + seed);
      p[1] = static_cast<std::uint8_t>(y * 11 + seed * 3);
      p[2] = static_cast<std::uint8_t>((x ^ y) * 5 + seed * 5);
      // Reads give full alpha whatever the server stores, so the pattern carries it too and can be
      // compared byte for byte.
      p[3] = 255;
    }
  }
  return rgba;
}

// The fixture draws through its own connection, x_, while display_ is made separately and reads as
// the program would. Requests on different connections have no order between them, so each drawing
// or property change ends in XSync before display_ is asked about it.
class LinuxDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tovenix::testing::in_test_desktop()) GTEST_SKIP() << "needs the test desktop (run under scripts/desktop)";
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr);
    display_ = linux::make_display(platform_);
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a skipped or failed SetUp, so each handle is tested first. The
    // window and the pixmap belong to the connection and have to go before it is closed.
    if (window_) XDestroyWindow(x_, window_);
    if (pixmap_) XFreePixmap(x_, pixmap_);
    if (x_) XCloseDisplay(x_);
  }

  Window root() const { return DefaultRootWindow(x_); }

  // Shows `rgba` in a window without decorations at (x, y), painted by the server itself from a
  // background picture so nothing has to answer redraw requests.
  void show_picture(int x, int y, int width, int height, const std::vector<std::uint8_t>& rgba) {
    const int screen = DefaultScreen(x_);
    // The window is made at the first call and then reused with its place and size; later calls
    // change only the picture. A test therefore has to stay with one rectangle.
    if (!window_) {
      XSetWindowAttributes attributes{};
      // Keeps the window manager from framing or moving the window, so the picture stands at
      // exactly the coordinates asked for.
      attributes.override_redirect = True;
      window_ = XCreateWindow(x_, root(), x, y, width, height, 0, CopyFromParent, InputOutput, CopyFromParent,
                              CWOverrideRedirect, &attributes);
    }
    // Freeing the id is allowed while the window still uses the pixmap as its background: the
    // server keeps the storage until nothing refers to it.
    if (pixmap_) XFreePixmap(x_, pixmap_);
    pixmap_ = XCreatePixmap(x_, window_, width, height, DefaultDepth(x_, screen));
    XImage* image = XCreateImage(x_, DefaultVisual(x_, screen), DefaultDepth(x_, screen), ZPixmap, 0, nullptr, width,
                                 height, 32, 0);
    // The image is created without data first because Xlib works out the padded row length there.
    // The buffer comes from malloc because XDestroyImage releases it with free.
    image->data = static_cast<char*>(std::malloc(std::size_t(image->bytes_per_line) * height));
    for (int py = 0; py < height; ++py) {
      for (int px = 0; px < width; ++px) {
        const std::uint8_t* p = &rgba[(std::size_t(py) * width + px) * 4];
        // Puts red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, which presumes a visual
        // with those masks. Alpha is dropped, as the screen has none.
        XPutPixel(image, px, py, (unsigned long)p[0] << 16 | (unsigned long)p[1] << 8 | p[2]);
      }
    }
    GC gc = XCreateGC(x_, pixmap_, 0, nullptr);
    XPutImage(x_, pixmap_, gc, image, 0, 0, 0, 0, width, height);
    XFreeGC(x_, gc);
    XDestroyImage(image);
    XSetWindowBackgroundPixmap(x_, window_, pixmap_);
    XMapRaised(x_, window_);
    // Changing the background does not repaint a window that is already shown. Clearing it makes
    // the server paint the new picture.
    XClearWindow(x_, window_);
    XSync(x_, False);
  }

  // Reads until the rectangle shows `expected` (a compositor may take a frame or two), at most 3 s.
  bool read_until(ScreenSource& source, const FrameRect& rect, const std::vector<std::uint8_t>& expected) {
    // The buffer lives across the attempts because a read without a new frame leaves it as it was.
    std::vector<std::uint8_t> rgba;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < deadline) {
      auto read = source.read(rect, rgba);
      EXPECT_TRUE(read) << (read ? "" : read.error());
      if (!read) return false;
      // A picture counts only when this call reads it. If the source has already given the
      // rectangle's present content, it answers that there is no new frame until the deadline and
      // the result is false, so draw something or change the rectangle first.
      if (*read == FrameRead::Picture && rgba == expected) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Shows a picture as large as the first monitor and reads it back, whole and in part.
  void read_screen_filling_picture(int seed);

  // Without a text the property is removed, which stands for a desktop that sets no resources. The
  // property lives on the root window and outlasts this connection, so a test that sets one has to
  // remove it again.
  void set_resources(const std::optional<std::string>& text) {
    if (text) {
      XChangeProperty(x_, root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text->data()), static_cast<int>(text->size()));
    } else {
      XDeleteProperty(x_, root(), XA_RESOURCE_MANAGER);
    }
    XSync(x_, False);
  }

  // Declared before display_, which is made from it, so that it is destroyed after it.
  Platform platform_;
  ::Display* x_ = nullptr;
  std::unique_ptr<platform::Display> display_;
  Window window_ = 0;
  Pixmap pixmap_ = 0;
};

TEST_F(LinuxDisplay, MonitorsCoverTheScreenAtTheResourceDpi) {
  // Starts without any resource, since one left on the root window would change the 96 expected
  // below.
  set_resources(std::nullopt);
  const auto monitors = display_->monitors();
  ASSERT_FALSE(monitors.empty());
  EXPECT_EQ(monitors[0].left, 0);
  EXPECT_EQ(monitors[0].width, DisplayWidth(x_, DefaultScreen(x_)));
  EXPECT_EQ(monitors[0].height, DisplayHeight(x_, DefaultScreen(x_)));
  EXPECT_EQ(monitors[0].dpi, 96u);
  EXPECT_EQ(display_->primary_monitor()->width, monitors[0].width);

  set_resources("Xft.antialias:\t1\nXft.dpi:\t144\n");
  // The same display object gives the new value, so the resource has to be read at each call and
  // not once when the display is made.
  EXPECT_EQ(display_->monitors()[0].dpi, 144u);
  EXPECT_DOUBLE_EQ(display_->monitors()[0].scale(), 1.5);
  set_resources("Xft.dpi:\t72\n");
  EXPECT_EQ(display_->monitors()[0].dpi, 96u);
  set_resources(std::nullopt);
}

TEST_F(LinuxDisplay, ThePointerFindsItsMonitorAndTheNearestBetweenMonitors) {
  const int width = DisplayWidth(x_, DefaultScreen(x_)), height = DisplayHeight(x_, DefaultScreen(x_));
  XWarpPointer(x_, None, root(), 0, 0, 0, 0, 123, 45);
  XSync(x_, False);
  EXPECT_EQ(display_->pointer_position(), (ScreenPoint{123, 45}));

  // Two monitors side by side with a gap between them, as a user's layout may have.
  int outputs = 0;
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x_, root());
  ASSERT_NE(resources, nullptr);
  RROutput output = resources->noutput > 0 ? resources->outputs[0] : None;
  XRRFreeScreenResources(resources);
  (void)outputs;
  // This monitor takes the real output. RandR lists an automatic monitor for an active output that
  // no set monitor claims, so without this there could be three monitors instead of two.
  XRRMonitorInfo* left = XRRAllocateMonitor(x_, 1);
  left->name = XInternAtom(x_, "tovenix-left", False);
  left->x = 0, left->y = 0, left->width = width / 2 - 100, left->height = height;
  left->mwidth = 300, left->mheight = 300;
  left->outputs[0] = output;
  XRRMonitorInfo* right = XRRAllocateMonitor(x_, 0);
  right->name = XInternAtom(x_, "tovenix-right", False);
  // On a screen 1920 wide the left monitor ends at 860 and this one starts at 960, which leaves a
  // gap of 100 columns.
  right->x = width / 2, right->y = 0, right->width = width / 2, right->height = height;
  right->mwidth = 300, right->mheight = 300;
  XRRSetMonitor(x_, root(), left);
  XRRSetMonitor(x_, root(), right);
  XSync(x_, False);

  const auto monitors = display_->monitors();
  std::vector<std::string> names;
  for (const MonitorRecord& m : monitors) {
    // A monitor's handle is the atom of its name. The names are collected only to explain a wrong
    // count.
    char* name = XGetAtomName(x_, static_cast<Atom>(m.handle));
    names.push_back(name ? name : "?");
    if (name) XFree(name);
  }
  ASSERT_EQ(monitors.size(), 2u) << ::testing::PrintToString(names);
  XWarpPointer(x_, None, root(), 0, 0, 0, 0, width / 2 + 10, 20);
  XSync(x_, False);
  EXPECT_EQ(display_->monitor_under_pointer()->left, width / 2);
  // In the gap, 60 pixels from the left monitor and 40 from the right one.
  XWarpPointer(x_, None, root(), 0, 0, 0, 0, width / 2 - 40, 20);
  XSync(x_, False);
  EXPECT_EQ(display_->monitor_under_pointer()->left, width / 2);
  XWarpPointer(x_, None, root(), 0, 0, 0, 0, width / 2 - 60, 20);
  XSync(x_, False);
  EXPECT_EQ(display_->monitor_under_pointer()->left, 0);

  // Monitors set by hand are server state and outlive the connection, so they are deleted for the
  // tests that follow. The names are read from the records, which are therefore freed afterwards.
  XRRDeleteMonitor(x_, root(), left->name);
  XRRDeleteMonitor(x_, root(), right->name);
  XRRFreeMonitors(left);
  XRRFreeMonitors(right);
  XSync(x_, False);
}

TEST_F(LinuxDisplay, APictureOnTheScreenIsReadBackPixelForPixel) {
  const int x = 50, y = 70, width = 96, height = 64;
  const std::vector<std::uint8_t> shown = pattern(width, height, 1);
  show_picture(x, y, width, height, shown);
  const MonitorRecord monitor = display_->monitors().at(0);
  // Reads count from the monitor's corner while the window was placed in desktop coordinates, so
  // the monitor's origin is taken off.
  const FrameRect rect{std::uint32_t(x - monitor.left), std::uint32_t(y - monitor.top), std::uint32_t(width),
                       std::uint32_t(height)};

  // Each way of reading gets a fresh source. It has given nothing yet, so its first read is a
  // picture although the screen has not changed since the last source read it.
  for (SourceKind kind : {SourceKind::Primary, SourceKind::LastResort}) {
    auto source = display_->open_source(monitor, kind);
    ASSERT_TRUE(source) << source.error().step;
    EXPECT_EQ((*source)->width(), std::uint32_t(monitor.width));
    EXPECT_TRUE(read_until(**source, rect, shown)) << (kind == SourceKind::Primary ? "shared memory" : "GetImage");
  }

  auto whole = display_->grab_once(monitor);
  ASSERT_TRUE(whole) << whole.error();
  ASSERT_EQ(whole->size(), std::size_t(monitor.width) * monitor.height * 4);
  std::vector<std::uint8_t> cut;
  for (int row = 0; row < height; ++row) {
    // The full picture has rows of the monitor's width. On a monitor 1920 wide the first pixel
    // wanted is 70 * 1920 + 50 = 134450, and four bytes a pixel put it at byte 537800.
    const auto* from = &(*whole)[(std::size_t(y + row) * monitor.width + x) * 4];
    cut.insert(cut.end(), from, from + std::size_t(width) * 4);
  }
  EXPECT_EQ(cut, shown);
}

// Keeps the calling thread on one of the processors it may use, for its lifetime.
class OnOneProcessor {
 public:
  OnOneProcessor() {
    CPU_ZERO(&before_);
    // If the present set cannot be read there is nothing to return to, so the thread is left alone
    // and pinned() stays false.
    if (sched_getaffinity(0, sizeof before_, &before_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      // Takes the first processor from the allowed set rather than number 0, which the process may
      // not be permitted to use.
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OnOneProcessor() {
    // Restores the set only if it was really changed; before_ may hold nothing useful otherwise.
    if (pinned_) sched_setaffinity(0, sizeof before_, &before_);
  }
  bool pinned() const { return pinned_; }

 private:
  cpu_set_t before_;
  bool pinned_ = false;
};

// A read of a large rectangle comes in many pieces; every row must land in its place, in the whole
// screen and in a rectangle of odd size and place. A source opened on one processor cuts the read
// into pieces of another size, so it is read there too.
TEST_F(LinuxDisplay, AScreenFillingPictureIsReadBackWholeAndInAnOddRectangle) {
  for (const bool one_processor : {false, true}) {
    SCOPED_TRACE(one_processor ? "on one processor" : "on every processor");
    // Declared outside the condition so that the pinning lasts through the call below, which opens
    // the source, and ends with this pass of the loop.
    std::optional<OnOneProcessor> pin;
    if (one_processor) {
      pin.emplace();
      ASSERT_TRUE(pin->pinned());
    }
    // The passes use different seeds, so the second cannot succeed on pixels left from the first.
    read_screen_filling_picture(one_processor ? 5 : 4);
  }
}

void LinuxDisplay::read_screen_filling_picture(int seed) {
  const MonitorRecord monitor = display_->monitors().at(0);
  const int width = monitor.width, height = monitor.height;
  const std::vector<std::uint8_t> shown = pattern(width, height, seed);
  show_picture(monitor.left, monitor.top, width, height, shown);
  auto source = display_->open_source(monitor, SourceKind::Primary);
  ASSERT_TRUE(source) << source.error().step;
  EXPECT_TRUE(read_until(**source, FrameRect{0, 0, std::uint32_t(width), std::uint32_t(height)}, shown));

  // On a screen of 1920 by 1080 this is 1910 by 1074 at (3, 5): it leaves out columns on both
  // sides and rows above and below, so the rows read are no longer the full width of the screen.
  const FrameRect odd{3, 5, std::uint32_t(width - 10), std::uint32_t(height - 6)};
  std::vector<std::uint8_t> cut;
  for (std::uint32_t row = 0; row < odd.height; ++row) {
    const auto* from = &shown[((std::size_t(odd.y) + row) * width + odd.x) * 4];
    cut.insert(cut.end(), from, from + std::size_t(odd.width) * 4);
  }
  // Nothing is drawn between the two reads. The changed rectangle alone has to make the same
  // source give a picture.
  EXPECT_TRUE(read_until(**source, odd, cut));
}

TEST_F(LinuxDisplay, ASourceSaysNoNewFrameUntilSomethingIsDrawnInItsRectangle) {
  const int x = 200, y = 120, width = 80, height = 40;
  show_picture(x, y, width, height, pattern(width, height, 2));
  const MonitorRecord monitor = display_->monitors().at(0);
  auto source = display_->open_source(monitor, SourceKind::Primary);
  ASSERT_TRUE(source);
  const FrameRect rect{std::uint32_t(x), std::uint32_t(y), std::uint32_t(width), std::uint32_t(height)};
  ASSERT_TRUE(read_until(**source, rect, pattern(width, height, 2)));

  // Once the screen has settled, reading again brings nothing new and leaves the buffer alone.
  std::vector<std::uint8_t> rgba = {1, 2, 3};
  bool quiet = false;
  for (int attempt = 0; attempt < 100 && !quiet; ++attempt) {
    std::this_thread::sleep_for(20ms);
    // Set again at each attempt, because a picture that still arrives while the screen settles
    // overwrites the buffer. Only the last, quiet read must leave these three bytes.
    rgba = {1, 2, 3};
    quiet = *(*source)->read(rect, rgba) == FrameRead::NoNewFrame;
  }
  ASSERT_TRUE(quiet);
  EXPECT_EQ(rgba, (std::vector<std::uint8_t>{1, 2, 3}));

  // Drawing elsewhere does not count; drawing inside does.
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = 0x00FF00;
  // At (600, 400) it is clear of the watched rectangle, which covers x 200 to 279 and y 120 to
  // 159.
  Window elsewhere = XCreateWindow(x_, root(), 600, 400, 30, 30, 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(x_, elsewhere);
  XSync(x_, False);
  // Leaves time for the drawing to reach the screen and be reported; asked at once, the source
  // could answer that nothing is new merely because it had not heard yet.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(*(*source)->read(rect, rgba), FrameRead::NoNewFrame);
  XDestroyWindow(x_, elsewhere);
  XSync(x_, False);

  show_picture(x, y, width, height, pattern(width, height, 3));
  EXPECT_TRUE(read_until(**source, rect, pattern(width, height, 3)));

  // The monitor's width is the first column beyond it, so even a single pixel there is refused.
  auto outside = (*source)->read(FrameRect{std::uint32_t(monitor.width), 0, 1, 1}, rgba);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), "The selection is outside the screen.");
}

// Both ways of reading give the picture and, in the same read, the canvas shaded; a read with nothing
// new and a canvas of another size leave the canvas alone.
TEST_F(LinuxDisplay, AShadedReadFillsTheCanvasWithThePictureItReads) {
  const int x = 40, y = 30, width = 120, height = 50;
  const std::vector<std::uint8_t> shown = pattern(width, height, 6);
  show_picture(x, y, width, height, shown);
  const MonitorRecord monitor = display_->monitors().at(0);
  const FrameRect rect{std::uint32_t(x - monitor.left), std::uint32_t(y - monitor.top), std::uint32_t(width),
                       std::uint32_t(height)};
  for (SourceKind kind : {SourceKind::Primary, SourceKind::LastResort}) {
    SCOPED_TRACE(kind == SourceKind::Primary ? "shared memory" : "GetImage");
    auto source = display_->open_source(monitor, kind);
    ASSERT_TRUE(source) << source.error().step;
    ASSERT_TRUE(read_until(**source, rect, shown));
    // The source has just given the first picture and would answer that there is no new frame, so
    // the canvas would never be filled without this.
    show_picture(x, y, width, height, pattern(width, height, 7));  // something new to read

    std::vector<std::uint32_t> words(std::size_t(width) * height, 0xDEADBEEF);
    const ShadedCanvas canvas = canvas_over(reinterpret_cast<std::uint8_t*>(words.data()), std::size_t(width) * 4,
                                            std::uint32_t(width), std::uint32_t(height), 0x38);
    std::vector<std::uint8_t> rgba;
    bool shaded = false;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < deadline && rgba != pattern(width, height, 7)) {
      auto read = (*source)->read_shaded(rect, rgba, canvas, shaded);
      ASSERT_TRUE(read) << read.error();
      if (*read == FrameRead::Picture) {
        EXPECT_TRUE(shaded);
        // Checked against the bytes of this very read, not the final pattern, since a read may
        // catch the screen before the new picture is fully there. Canvas and picture must agree
        // even then.
        EXPECT_EQ(words, shaded_by_rule(rgba, width, height, 0x38));
      }
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(rgba, pattern(width, height, 7));

    std::fill(words.begin(), words.end(), 0xDEADBEEF);
    bool quiet = false;
    for (int attempt = 0; attempt < 100 && !quiet; ++attempt) {
      quiet = *(*source)->read_shaded(rect, rgba, canvas, shaded) == FrameRead::NoNewFrame;
      if (!quiet) std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(quiet);
    EXPECT_FALSE(shaded);
    // Filled again because the reads above that were not yet quiet may have shaded the canvas.
    std::fill(words.begin(), words.end(), 0xDEADBEEF);
    // The copy describes the same words as the original canvas, so a write through it would show
    // in them.
    ShadedCanvas narrower = canvas;
    narrower.width -= 1;
    show_picture(x, y, width, height, pattern(width, height, 8));
    ASSERT_TRUE(read_until(**source, rect, pattern(width, height, 8)));
    auto read = (*source)->read_shaded(rect, rgba, narrower, shaded);
    ASSERT_TRUE(read);
    EXPECT_FALSE(shaded);
    EXPECT_TRUE(std::all_of(words.begin(), words.end(), [](std::uint32_t w) { return w == 0xDEADBEEF; }));
    // Puts the first picture back, which the next pass of the loop waits for before it does
    // anything else.
    show_picture(x, y, width, height, shown);
  }
}

// Resizing the screen through RandR, as a user's display settings (or xrandr --fb) would, must reach the
// handler on the main thread, and the monitors read afterwards must be the new ones, also on a query
// connection opened before the change.
TEST_F(LinuxDisplay, ScreenAndMonitorChangesReachTheHandler) {
  const int width = DisplayWidth(x_, DefaultScreen(x_)), height = DisplayHeight(x_, DefaultScreen(x_));
  const int mm_width = DisplayWidthMM(x_, DefaultScreen(x_)), mm_height = DisplayHeightMM(x_, DefaultScreen(x_));
  XRRScreenResources* resources = XRRGetScreenResourcesCurrent(x_, root());
  ASSERT_TRUE(resources && resources->noutput > 0);
  RROutput output = resources->outputs[0];
  XRROutputInfo* output_info = XRRGetOutputInfo(x_, resources, output);
  ASSERT_TRUE(output_info && output_info->crtc);
  const RRCrtc crtc = output_info->crtc;
  XRRFreeOutputInfo(output_info);
  XRRCrtcInfo* crtc_info = XRRGetCrtcInfo(x_, resources, crtc);
  ASSERT_NE(crtc_info, nullptr);
  // Noted while the output is still on, because switching it off clears the mode that restore
  // needs.
  const RRMode mode = crtc_info->mode;
  XRRFreeCrtcInfo(crtc_info);
  // The output off and the screen shrunk, as "xrandr --output <it> --off --fb 640x480" does; then back.
  const auto shrink = [&] {
    // The output goes off before the screen shrinks: the server refuses a size that an active
    // output would reach beyond. Restoring goes the other way round, first the size and then the
    // output.
    XRRSetCrtcConfig(x_, resources, crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0);
    XRRSetScreenSize(x_, root(), 640, 480, mm_width / 3, mm_height / 2);
    XSync(x_, False);
  };
  const auto restore = [&] {
    XRRSetScreenSize(x_, root(), width, height, mm_width, mm_height);
    XRRSetCrtcConfig(x_, resources, crtc, CurrentTime, 0, 0, mode, RR_Rotate_0, &output, 1);
    XSync(x_, False);
  };

  linux::GlibMainLoop loop;
  const std::thread::id main_thread = std::this_thread::get_id();
  std::vector<std::pair<std::int32_t, std::int32_t>> sizes;
  bool on_main_thread = true;
  ASSERT_TRUE(display_->watch_display_changes([&](std::int32_t w, std::int32_t h) {
    sizes.emplace_back(w, h);
    // Once a call has come on another thread the flag stays false, so the check at the end covers
    // all the calls.
    on_main_thread = on_main_thread && std::this_thread::get_id() == main_thread;
  }));
  ASSERT_EQ(display_->monitors().at(0).width, width);  // the query connection is open before the change
  // Builds a condition for run_until. The size is copied into it because it outlives this call.
  // Only the latest report is compared, since one change may bring several, with other sizes on
  // the way.
  const auto reached = [&](std::int32_t w, std::int32_t h) {
    return [&sizes, w, h] { return !sizes.empty() && sizes.back() == std::pair(w, h); };
  };

  shrink();
  // The outcome is kept and the monitors are read, but nothing is asserted until restore has run,
  // so a failure here cannot leave the desktop shrunk for later tests.
  const bool shrunk_seen = testing::run_until(loop, reached(640, 480));
  // With the output off there are no RandR monitors: the whole screen, at its new size, is the one.
  const auto shrunk = display_->monitors();
  restore();
  EXPECT_TRUE(shrunk_seen);
  ASSERT_EQ(shrunk.size(), 1u);
  EXPECT_EQ((std::pair(shrunk[0].width, shrunk[0].height)), std::pair(640, 480));
  EXPECT_TRUE(testing::run_until(loop, reached(width, height)));
  EXPECT_EQ(display_->monitors().at(0).width, width);
  XRRFreeScreenResources(resources);

  // A monitor added by hand (xrandr --setmonitor) changes no size, yet the layout has changed.
  XRRMonitorInfo* added = XRRAllocateMonitor(x_, 0);
  added->name = XInternAtom(x_, "tovenix-added", False);
  added->width = 320, added->height = 200, added->mwidth = 100, added->mheight = 100;
  // The size reported will be the same as before, so only a growing number of calls can show that
  // the change was heard.
  std::size_t calls = sizes.size();
  XRRSetMonitor(x_, root(), added);
  XSync(x_, False);
  EXPECT_TRUE(testing::run_until(loop, [&] { return sizes.size() > calls; }));
  calls = sizes.size();
  XRRDeleteMonitor(x_, root(), added->name);
  XRRFreeMonitors(added);
  XSync(x_, False);
  EXPECT_TRUE(testing::run_until(loop, [&] { return sizes.size() > calls; }));
  EXPECT_EQ(sizes.back(), std::pair(width, height));
  EXPECT_TRUE(on_main_thread);
}

TEST_F(LinuxDisplay, CapabilitiesSayTheOverlayIsInEveryGrab) {
  const CaptureCaps caps = display_->capture_caps();
  EXPECT_FALSE(caps.excludes_overlay);
  EXPECT_EQ(caps.continuous_backend, "xshm");
  // The text is a run of JSON members without the surrounding braces. The release depends on the
  // server, so only what stands before and after it is fixed.
  EXPECT_TRUE(caps.capability.starts_with("\"server_release\":")) << caps.capability;
  EXPECT_TRUE(caps.capability.ends_with(",\"era\":\"x11\",\"window_exclusion\":\"none\",\"excludes_overlay\":false"))
      << caps.capability;
  EXPECT_FALSE(display_->secure_desktop_shown());
  EXPECT_EQ(display_->last_resort_name(), "XGetImage");
}

}  // namespace
}  // namespace tovenix::platform

namespace tovenix::platform {
namespace {

TEST(WorkArea, AMonitorsWorkAreaIsItsOverlapWithTheDesktops) {
  // The monitor covers x 1920 to 3199. The panel's area starts at y 30 and ends at 1024, so 994
  // rows remain. The last area ends at x 1920 and only touches the monitor; an overlap of no width
  // counts as none.
  const DesktopRect monitor{1920, 0, 1280, 1024};
  EXPECT_EQ(linux::monitor_work_area(monitor, std::nullopt), monitor);
  // A panel along the top of the whole desktop.
  EXPECT_EQ(linux::monitor_work_area(monitor, DesktopRect{0, 30, 3200, 994}), (DesktopRect{1920, 30, 1280, 994}));
  // A stale area that misses the monitor altogether leaves it whole.
  EXPECT_EQ(linux::monitor_work_area(monitor, DesktopRect{0, 0, 1920, 1080}), monitor);
}

TEST(FakeDisplay, WorkAreaIsTheWholeMonitorUnlessSet) {
  fake::FakeDisplay display;
  const MonitorRecord monitor{7, 0, 0, 1920, 1080, 96};
  display.add_monitor(monitor, {}, true);
  EXPECT_EQ(display.work_area(monitor), (DesktopRect{0, 0, 1920, 1080}));
  // The area is set by the monitor's handle, 7, and replaces the default of the full rectangle: a
  // bar of 40 rows at the bottom leaves 1040.
  display.set_work_area(7, DesktopRect{0, 0, 1920, 1040});
  EXPECT_EQ(display.work_area(monitor), (DesktopRect{0, 0, 1920, 1040}));
}

// The window manager of the test desktop publishes the work area; it lies inside the monitor.
TEST(LinuxDisplayWorkArea, LiesInsideTheMonitor) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display; run under scripts/desktop";
  Platform platform;
  auto display = linux::make_display(platform);
  const auto monitor = display->primary_monitor();
  ASSERT_TRUE(monitor);
  // The area is in desktop coordinates like the monitor itself, so its edges are compared with
  // left and top directly. It may equal the whole monitor but must not be empty.
  const DesktopRect area = display->work_area(*monitor);
  EXPECT_GE(area.x, monitor->left);
  EXPECT_GE(area.y, monitor->top);
  EXPECT_GT(area.width, 0);
  EXPECT_GT(area.height, 0);
  EXPECT_LE(area.x + area.width, monitor->left + monitor->width);
  EXPECT_LE(area.y + area.height, monitor->top + monitor->height);
}

}  // namespace
}  // namespace tovenix::platform
