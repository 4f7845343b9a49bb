// The frozen picture beneath a page: its conversion into cairo's pixels and, under a desktop, what a
// transparent window really shows on the screen.

#include "platform/linux/webview_backdrop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "support/canvas_over.h"
#include "webview_shell_support.h"
// Xlib last: its macros would change the program's own headers.
#include "x11_desktop.h"

// The test programs do not see GTK's headers (only the backends do): the few GTK and GDK calls the
// holder's window needs, as their C interface defines them, with opaque pointers.
extern "C" {
void* gtk_window_new(int type);
void gtk_container_add(void* container, void* widget);
void gtk_window_move(void* window, int x, int y);
void gtk_window_set_default_size(void* window, int width, int height);
void gtk_widget_show(void* widget);
void* gtk_label_new(const char* text);
void gtk_widget_destroy(void* widget);
void* gtk_widget_get_window(void* widget);
void* gtk_widget_get_screen(void* widget);
void gtk_widget_set_visual(void* widget, void* visual);
void* gdk_screen_get_rgba_visual(void* screen);
void cairo_surface_destroy(cairo_surface_t* surface);
unsigned long gdk_x11_window_get_xid(void* window);
}

namespace tovenix::platform {
namespace {

using std::chrono::milliseconds;

using test::canvas_over;

RgbaImage solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  for (int i = 0; i < width * height; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, a});
  return image;
}

// An opaque picture whose red, green and blue at (x, y) are `colour(x, y)` (each cut to a byte).
template <class Colour>
RgbaImage patterned(int width, int height, Colour colour) {
  RgbaImage image = solid(width, height, 0, 0, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::array<int, 3> rgb = colour(x, y);
      std::uint8_t* p = image.pixels.data() + 4 * (std::size_t(y) * width + x);
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(rgb[c]);
    }
  }
  return image;
}

TEST(ShadeIntoCairoPixels, PremultipliesAndShadesEachPixel) {
  struct Case {
    std::uint8_t r, g, b, a, shade;
    std::uint32_t expected;  // cairo ARGB32 as a native number
  };
  const Case cases[] = {
      {10, 20, 30, 255, 0, 0xFF0A141E},      // opaque, no shade: the colour as it is
      {200, 100, 50, 255, 255, 0xFF1C1C1E},  // full shade: the shade's ink
      {200, 100, 50, 255, 128, 0xFF724028},  // (200 * 127 + 28 * 128) / 255 = 113.7 and so on, rounded
      {255, 255, 255, 0, 0, 0x00000000},     // transparent stays transparent
      {255, 128, 0, 128, 0, 0x80804000},     // premultiplied by its alpha
      {255, 255, 255, 0, 128, 0x800E0E0F},   // the shade alone over a transparent pixel
      {255, 255, 255, 128, 128, 0xC04E4E4F},  // both: alpha 255 - 127 * 127 / 255, colour (128 * 127 + ink * 128) / 255
  };
  for (const Case& c : cases) {
    const RgbaImage pixel = solid(1, 1, c.r, c.g, c.b, c.a);
    std::uint32_t out = 0;
    linux::shade_into_cairo_pixels(pixel, c.shade, reinterpret_cast<std::uint8_t*>(&out), 4);
    EXPECT_EQ(out, c.expected) << std::hex << "rgba " << +c.r << "," << +c.g << "," << +c.b << "," << +c.a
                               << " shade " << std::dec << +c.shade;
  }
}

// A frozen screen comes out the same whether the window shades it or a screen read did
// (`ShadedCanvas`): every colour byte under every shade, in blocks and at a row's odd end.
TEST(ShadeIntoCairoPixels, AnOpaquePictureComesOutAsTheCanvasRuleHasIt) {
  RgbaImage image;
  image.width = 256 * 3 + 5;  // the last pixels fall outside whole blocks
  image.height = 1;
  for (std::uint32_t i = 0; i < image.width; ++i) {
    image.pixels.insert(image.pixels.end(), {std::uint8_t(i), std::uint8_t(i * 7), std::uint8_t(255 - i), 255});
  }
  for (int shade = 0; shade < 256; shade += 5) {
    std::vector<std::uint32_t> window(image.width), canvas(image.width);
    EXPECT_TRUE(linux::shade_into_cairo_pixels(image, std::uint8_t(shade), reinterpret_cast<std::uint8_t*>(window.data()),
                                               image.width * 4));
    shade_rgba_rows(image.pixels.data(), image.width, 0, 1,
                    canvas_over(reinterpret_cast<std::uint8_t*>(canvas.data()), image.width * 4, image.width, 1, std::uint8_t(shade)));
    ASSERT_EQ(window, canvas) << "shade " << shade;
  }
}

TEST(ShadeIntoCairoPixels, WritesRowsAtTheirStrideAndLeavesThePaddingAlone) {
  RgbaImage image = solid(2, 2, 0, 0, 0);
  image.pixels[4 * 3] = 255;  // the last pixel is red
  std::vector<std::uint32_t> out(3 * 2, 0xDEADBEEF);  // rows of three pixels' room for two pixels
  linux::shade_into_cairo_pixels(image, 0, reinterpret_cast<std::uint8_t*>(out.data()), 12);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0xFF000000, 0xFF000000, 0xDEADBEEF, 0xFF000000, 0xFFFF0000,
                                             0xDEADBEEF}));
}

// Whole screen rows go through the block path: every channel value, at several shades, comes out as
// c (255 - s) / 255 rounded to nearest; a pixel that is not opaque in the middle of a block, and the
// pixels after the last whole block, come out as a picture of that one pixel would.
TEST(ShadeIntoCairoPixels, RowsOfEveryValueMatchThePixelByPixelResult) {
  constexpr int kWidth = 256 + 7;
  RgbaImage image = patterned(kWidth, 2, [](int x, int) { return std::array<int, 3>{x, 255 - x, x / 2}; });
  image.pixels[4 * (kWidth + 37) + 3] = 128;  // second row: one translucent pixel
  const auto scaled = [](std::uint32_t c, std::uint32_t keep, std::uint32_t ink) {
    return (2 * (c * keep + ink * (255 - keep)) + 255) / 510;
  };
  for (const std::uint8_t shade : {0, 0x38, 128, 255}) {
    std::vector<std::uint32_t> out(2 * kWidth);
    linux::shade_into_cairo_pixels(image, shade, reinterpret_cast<std::uint8_t*>(out.data()), 4 * kWidth);
    const std::uint32_t keep = 255u - shade;
    for (int i = 0; i < 2 * kWidth; ++i) {
      const std::uint8_t* p = image.pixels.data() + 4 * i;
      std::uint32_t expected = 0xFF000000u | scaled(p[0], keep, kShadeInk[0]) << 16 |
                               scaled(p[1], keep, kShadeInk[1]) << 8 | scaled(p[2], keep, kShadeInk[2]);
      if (p[3] != 255) {
        RgbaImage one = solid(1, 1, p[0], p[1], p[2], p[3]);
        linux::shade_into_cairo_pixels(one, shade, reinterpret_cast<std::uint8_t*>(&expected), 4);
      }
      ASSERT_EQ(out[i], expected) << std::hex << "pixel " << std::dec << i << " shade " << +shade;
    }
  }
}

// A picture taken back from the window: opaque pixels exactly, translucent ones as the nearest straight
// colour, which converted again gives the same premultiplied bytes (a restored pin paints the same).
TEST(RgbaFromCairoPixels, UndoesThePremultiplyingSoThatConvertingAgainGivesTheSameBytes) {
  RgbaImage every;
  every.width = 256;
  every.height = 256;
  for (int a = 0; a < 256; ++a) {
    for (int c = 0; c < 256; ++c) {
      every.pixels.insert(every.pixels.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(255 - c),
                                               static_cast<std::uint8_t>(c / 3), static_cast<std::uint8_t>(a)});
    }
  }
  std::vector<std::uint8_t> cairo(every.pixels.size());
  linux::shade_into_cairo_pixels(every, 0, cairo.data(), 4 * 256);
  const RgbaImage back = linux::rgba_from_cairo_pixels(cairo.data(), 4 * 256, 256, 256);
  ASSERT_EQ(back.width, 256u);
  ASSERT_TRUE(back.well_formed());
  EXPECT_TRUE(std::equal(back.pixels.end() - 4 * 256, back.pixels.end(), every.pixels.end() - 4 * 256))
      << "the opaque row comes back as it was";
  std::vector<std::uint8_t> again(cairo.size());
  linux::shade_into_cairo_pixels(back, 0, again.data(), 4 * 256);
  EXPECT_EQ(again, cairo);
}

// A screen-sized picture is shaded in two halves at once: both come out as the pixel-by-pixel result,
// and a pixel that is not opaque tells in either half.
TEST(ShadeIntoCairoPixels, BothHalvesOfALargePictureAreShadedAndTellTheirOpacity) {
  constexpr int kWidth = 1024, kHeight = 1030;
  RgbaImage image = patterned(kWidth, kHeight, [](int x, int y) { return std::array<int, 3>{x + y, y, x}; });
  const auto scaled = [](std::uint32_t c, std::uint32_t ink) { return (2 * (c * (255 - 0x38) + ink * 0x38) + 255) / 510; };
  struct Case {
    const char* name;
    int translucent_row;  // -1: none
  };
  for (const Case c : {Case{"opaque", -1}, Case{"upper half", 3}, Case{"lower half", kHeight - 2}}) {
    RgbaImage picture = image;
    if (c.translucent_row >= 0) picture.pixels[4 * (std::size_t(c.translucent_row) * kWidth + 5) + 3] = 0;
    std::vector<std::uint32_t> out(std::size_t(kWidth) * kHeight, 0xDEADBEEF);
    const bool opaque =
        linux::shade_into_cairo_pixels(picture, 0x38, reinterpret_cast<std::uint8_t*>(out.data()), 4 * kWidth);
    EXPECT_EQ(opaque, c.translucent_row < 0) << c.name;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::uint8_t* p = picture.pixels.data() + 4 * i;
      if (p[3] != 255) continue;
      const std::uint32_t expected =
          0xFF000000u | scaled(p[0], kShadeInk[0]) << 16 | scaled(p[1], kShadeInk[1]) << 8 | scaled(p[2], kShadeInk[2]);
      ASSERT_EQ(out[i], expected) << c.name << ": pixel " << i % kWidth << "," << i / kWidth;
    }
  }
}

// ---- on the screen ----

class GtkWebviewBackdrop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = testing::gtk_unavailable(); !why.empty()) GTEST_SKIP() << why;
    parts_ = std::make_unique<testing::GtkShellParts>();
    ShellSetup setup = testing::blank_page_setup();
    ASSERT_TRUE(parts_->shell->start(std::move(setup)));
    WindowOptions options;
    options.label = "capture";
    options.x = 100;
    options.y = 100;
    options.width = 64;
    options.height = 48;
    options.decorations = false;
    options.resizable = false;
    options.transparent = true;
    options.keep_above = true;
    options.focused = false;
    options.visible = false;
    options_ = options;
    ASSERT_TRUE(parts_->shell->create_window(options));
  }

  // The screen's colour at (x, y) as 0xRRGGBB, read by another client as a screenshot would.
  std::uint32_t screen_at(int x, int y) {
    XImage* image = XGetImage(other_.display(), other_.root(), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFF;
    // A 24-bit screen keeps a pixel in 32 bits, red in bits 16 to 23.
    std::uint32_t pixel = 0;
    if (image->bits_per_pixel == 32) std::memcpy(&pixel, image->data, 4);
    image->f.destroy_image(image);
    pixel &= 0xFFFFFF;
    return pixel;
  }

  // The first window of a run may wait for a web process that starts slowly on a loaded or freshly set-up
  // machine; the wait ends as soon as the colour shows.
  bool shows(int x, int y, std::uint32_t colour) {
    return testing::pump_until(parts_->loop, [&] { return screen_at(x, y) == colour; }, milliseconds(20000));
  }

  // Shows the window. True when showing it returned before its wait for the screen ran out (a tenth
  // of a second): only then must the screen show the picture already.
  bool show_and_wait_for_the_screen() {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(parts_->shell->show("capture"));
    return std::chrono::steady_clock::now() - start < milliseconds(100);
  }

  // How long the screen takes at this moment to show a small window another program maps: the pace of
  // the server and the compositor, against which a show that returned late is judged.
  milliseconds screen_pace() {
    constexpr int kAt = 400;
    constexpr unsigned long kColour = 0x123456;  // a 24-bit screen's pixel is its colour
    ::Display* x = other_.display();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = kColour;
    const ::Window probe = XCreateWindow(x, other_.root(), kAt, kAt, 8, 8, 0, CopyFromParent, InputOutput, CopyFromParent,
                                         CWOverrideRedirect | CWBackPixel, &attributes);
    const auto start = std::chrono::steady_clock::now();
    XMapRaised(x, probe);
    XSync(x, False);
    EXPECT_TRUE(testing::pump_until(parts_->loop, [&] { return screen_at(kAt + 4, kAt + 4) == kColour; }, milliseconds(20000)));
    const auto pace = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    XDestroyWindow(x, probe);
    XSync(x, False);
    return pace;
  }

  // Shows the window and returns once the screen must show the picture whose shaded colour is `shaded`
  // at (x, y). Showing waits for the screen a tenth of a second at most; one that returns later without
  // the picture there is judged by the screen's pace at that moment. Where the screen shows another
  // program's window within half that time, the show was late by its own fault (a cover that comes late
  // or never), which fails; where it is as slow (a loaded machine), the picture is waited for, and the
  // caller's checks then hold as they do for a prompt show.
  void show_until_the_picture_is_on_the_screen(int x, int y, std::uint32_t shaded) {
    if (show_and_wait_for_the_screen() || screen_at(x, y) == shaded) return;
    const milliseconds pace = screen_pace();
    EXPECT_GE(pace, milliseconds(50)) << "showing returned late without the picture on the screen, which shows "
                                         "another program's window in "
                                      << pace.count() << " ms";
    EXPECT_TRUE(shows(x, y, shaded)) << "the picture did not come: " << std::hex << screen_at(x, y);
  }

  std::unique_ptr<testing::GtkShellParts> parts_;
  testing::OtherClient other_;
  WindowOptions options_;
};

TEST_F(GtkWebviewBackdrop, TheTransparentPageShowsTheShadedPictureBeneathIt) {
  auto frame = std::make_shared<RgbaImage>(solid(64, 48, 200, 100, 50));
  ASSERT_TRUE(parts_->backdrop->set("capture", frame, 128));
  ASSERT_TRUE(parts_->shell->show("capture"));
  EXPECT_TRUE(shows(132, 124, 0x724028)) << std::hex << screen_at(132, 124);
  EXPECT_TRUE(shows(100, 100, 0x724028)) << "the corner too: " << std::hex << screen_at(100, 100);

  // Cleared, the window shows what lies behind it again.
  const std::uint32_t outside = screen_at(300, 300);
  ASSERT_TRUE(parts_->backdrop->set("capture", nullptr, 0));
  EXPECT_TRUE(shows(132, 124, outside)) << std::hex << screen_at(132, 124) << " behind: " << outside;
  // The next picture of the same size (the next capture) shows its own pixels.
  ASSERT_TRUE(parts_->backdrop->set("capture", std::make_shared<RgbaImage>(solid(64, 48, 10, 200, 90)), 0));
  EXPECT_TRUE(shows(132, 124, 0x0AC85A)) << std::hex << screen_at(132, 124);
}

// What waits for the frozen picture to reach the screen runs once the server has drawn it, not when it
// is asked for; a window without a picture in front of it does not wait.
TEST_F(GtkWebviewBackdrop, WorkWaitingForThePictureRunsOnceTheScreenShowsIt) {
  ASSERT_TRUE(parts_->backdrop->set("capture", std::make_shared<RgbaImage>(solid(64, 48, 200, 100, 50)), 128));
  show_until_the_picture_is_on_the_screen(132, 124, 0x724028);
  std::optional<std::uint32_t> seen;
  parts_->backdrop->after_on_screen("capture", [&] { seen = screen_at(132, 124); });
  EXPECT_FALSE(seen) << "ran before the server answered";
  ASSERT_TRUE(testing::pump_until(parts_->loop, [&] { return seen.has_value(); }, milliseconds(5000)));
  EXPECT_EQ(*seen, 0x724028u) << std::hex << *seen;

  bool ran = false;
  parts_->backdrop->after_on_screen("no-such-window", [&] { ran = true; });
  EXPECT_TRUE(ran);
}

// The window's own first frame is asked for only once the picture is on the screen, so showing the
// window returns with the picture already there (drawn by the compositor, where one runs), each time
// it is shown anew: the first time, and again with the next picture in the same memory.
TEST_F(GtkWebviewBackdrop, ThePictureIsOnTheScreenWhenTheWindowHasBeenShown) {
  const struct {
    std::uint8_t red, green, blue;
    std::uint32_t shaded;
  } pictures[] = {{200, 100, 50, 0x724028}, {10, 200, 90, 0x13723C}, {200, 100, 50, 0x724028}};
  for (const auto& picture : pictures) {
    ASSERT_TRUE(parts_->backdrop->set("capture", std::make_shared<RgbaImage>(solid(64, 48, picture.red, picture.green, picture.blue)), 128));
    show_until_the_picture_is_on_the_screen(132, 124, picture.shaded);
    EXPECT_EQ(screen_at(132, 124), picture.shaded) << std::hex << screen_at(132, 124);
    EXPECT_EQ(screen_at(100 + 63, 100 + 47), picture.shaded) << "the far corner: " << std::hex << screen_at(163, 147);
    ASSERT_TRUE(parts_->shell->hide("capture"));
    // Hidden, the cover leaves the screen (before the window is shown with the next picture).
    EXPECT_TRUE(testing::pump_until(parts_->loop, [&] { return screen_at(132, 124) != picture.shaded; }, milliseconds(5000)));
  }
}

// A picture given to a window that is not shown yet (the capture overlay warming up at start) shows
// nowhere: neither where the window will be nor at the screen's corner, where what stands ready to
// cover the window waits; shown, the window shows that picture.
TEST_F(GtkWebviewBackdrop, APictureGivenToAWindowNotShownShowsNowhere) {
  const std::uint32_t corner = screen_at(10, 10), place = screen_at(132, 124);
  ASSERT_TRUE(parts_->backdrop->set("capture", std::make_shared<RgbaImage>(solid(64, 48, 200, 100, 50)), 0));
  // Time for the server, and a compositor, to draw whatever they were asked to.
  (void)testing::pump_until(parts_->loop, [] { return false; }, milliseconds(200));
  EXPECT_EQ(screen_at(10, 10), corner) << std::hex << screen_at(10, 10);
  EXPECT_EQ(screen_at(132, 124), place) << std::hex << screen_at(132, 124);
  show_until_the_picture_is_on_the_screen(132, 124, 0xC86432);
  EXPECT_EQ(screen_at(132, 124), 0xC86432u) << std::hex << screen_at(132, 124);
}

// A selection dragged before the window has drawn (a 4K screen can take half a second for its first
// frame) shows clear on what covers the window meanwhile: the main loop never runs here, so nothing
// but the cover can show it. Where the part leaves, the shaded picture comes back.
TEST_F(GtkWebviewBackdrop, ADragBeforeTheWindowHasDrawnShowsClearOnItsCover) {
  constexpr std::uint32_t kShaded = 0x724028, kClear = 0xC86432;
  auto frame = std::make_shared<RgbaImage>(solid(64, 48, 200, 100, 50));
  ASSERT_TRUE(parts_->backdrop->set("capture", frame, 128));
  ASSERT_TRUE(parts_->shell->show("capture"));
  // The window's pixels at the window's (x, y), as the screen shows them without the main loop running.
  const auto screen_shows = [&](std::initializer_list<std::array<int, 3>> wanted) {
    const auto deadline = std::chrono::steady_clock::now() + milliseconds(5000);
    for (;;) {
      bool all = true;
      for (const auto& [x, y, colour] : wanted) all = all && screen_at(100 + x, 100 + y) == std::uint32_t(colour);
      if (all) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(10));
    }
  };
  ASSERT_TRUE(screen_shows({{{20, 20, kShaded}}})) << std::hex << screen_at(120, 120);

  ASSERT_TRUE(parts_->backdrop->set_clear("capture", WindowRect{8, 8, 24, 16}));
  EXPECT_TRUE(screen_shows({{{8, 8, kClear}}, {{31, 23, kClear}}, {{7, 8, kShaded}}, {{32, 23, kShaded}}, {{8, 24, kShaded}}}))
      << std::hex << screen_at(108, 108) << " " << screen_at(131, 123) << " " << screen_at(132, 123);
  // Grown down and to the right, and partly beyond the window, as a drag goes on.
  ASSERT_TRUE(parts_->backdrop->set_clear("capture", WindowRect{8, 8, 80, 30}));
  EXPECT_TRUE(screen_shows({{{8, 8, kClear}}, {{63, 37, kClear}}, {{40, 38, kShaded}}, {{7, 20, kShaded}}}))
      << std::hex << screen_at(163, 137) << " " << screen_at(140, 138);
  // Moved away: where it was is shaded again.
  ASSERT_TRUE(parts_->backdrop->set_clear("capture", WindowRect{40, 30, 10, 10}));
  EXPECT_TRUE(screen_shows({{{8, 8, kShaded}}, {{30, 20, kShaded}}, {{45, 35, kClear}}, {{39, 35, kShaded}}}))
      << std::hex << screen_at(108, 108) << " " << screen_at(145, 135);
  ASSERT_TRUE(parts_->backdrop->set_clear("capture", std::nullopt));
  EXPECT_TRUE(screen_shows({{{45, 35, kShaded}}})) << std::hex << screen_at(145, 135);
}

// A window made after one that went with a picture (the overlay made anew after a capture) takes over
// that picture's memory: it shows its own picture, and nothing of the earlier one.
TEST_F(GtkWebviewBackdrop, AWindowMadeAfterOneWithAPictureShowsItsOwn) {
  ASSERT_TRUE(parts_->backdrop->set("capture", std::make_shared<RgbaImage>(solid(64, 48, 200, 100, 50)), 0));
  ASSERT_TRUE(parts_->shell->show("capture"));
  ASSERT_TRUE(shows(132, 124, 0xC86432)) << std::hex << screen_at(132, 124);
  ASSERT_TRUE(parts_->shell->close("capture"));
  ASSERT_TRUE(parts_->shell->create_window(options_));
  auto next = std::make_shared<RgbaImage>(solid(64, 48, 10, 200, 90));
  std::copy_n(std::initializer_list<std::uint8_t>{255, 255, 255, 255}.begin(), 4, next->pixels.begin());
  ASSERT_TRUE(parts_->backdrop->set("capture", next, 0));
  ASSERT_TRUE(parts_->shell->show("capture"));
  EXPECT_TRUE(shows(132, 124, 0x0AC85A)) << std::hex << screen_at(132, 124);
  EXPECT_TRUE(shows(100, 100, 0xFFFFFF)) << std::hex << screen_at(100, 100);
}

TEST_F(GtkWebviewBackdrop, APictureOfAnotherSizeIsScaledToTheWindow) {
  // Two pixels side by side, red and blue, stretched over the whole window.
  auto frame = std::make_shared<RgbaImage>(solid(2, 1, 255, 0, 0));
  frame->pixels[4] = 0;
  frame->pixels[6] = 255;
  ASSERT_TRUE(parts_->backdrop->set("capture", frame, 0));
  ASSERT_TRUE(parts_->shell->show("capture"));
  EXPECT_TRUE(shows(100 + 4, 100 + 24, 0xFF0000)) << std::hex << screen_at(104, 124);
  EXPECT_TRUE(shows(100 + 60, 100 + 24, 0x0000FF)) << std::hex << screen_at(160, 124);
  EXPECT_TRUE(shows(100 + 60, 100 + 47, 0x0000FF)) << std::hex << screen_at(160, 147);
}

// A pin's picture: within a band left clear on every side, turned, mirrored and faded as placed.
TEST_F(GtkWebviewBackdrop, APlacedPictureIsTurnedMirroredAndFadedWithinItsInset) {
  // Red and blue side by side; a quarter turn clockwise puts red on top.
  auto frame = std::make_shared<RgbaImage>(solid(2, 1, 255, 0, 0));
  frame->pixels[4] = 0;
  frame->pixels[6] = 255;
  const std::uint32_t behind = screen_at(100 + 3, 100 + 24);
  ASSERT_TRUE(parts_->backdrop->place("capture", {.inset = 8, .quarter_turns = 1}));
  ASSERT_TRUE(parts_->backdrop->set("capture", frame, 0));
  ASSERT_TRUE(parts_->shell->show("capture"));
  EXPECT_TRUE(shows(100 + 32, 100 + 10, 0xFF0000)) << std::hex << screen_at(132, 110);
  EXPECT_TRUE(shows(100 + 32, 100 + 38, 0x0000FF)) << std::hex << screen_at(132, 138);
  EXPECT_TRUE(shows(100 + 3, 100 + 24, behind)) << "the band shows what lies behind: " << std::hex << screen_at(103, 124);
  EXPECT_TRUE(shows(100 + 32, 100 + 44, behind)) << std::hex << screen_at(132, 144);

  ASSERT_TRUE(parts_->backdrop->place("capture", {.inset = 8, .quarter_turns = 1, .flip_y = true}));
  EXPECT_TRUE(shows(100 + 32, 100 + 10, 0x0000FF)) << "mirrored top to bottom: " << std::hex << screen_at(132, 110);

  ASSERT_TRUE(parts_->backdrop->place("capture", {.inset = 8, .opacity = 0.5}));
  const auto half_red = [&] {
    const std::uint32_t seen = screen_at(100 + 12, 100 + 24);
    const int red = static_cast<int>(seen >> 16), wanted = (255 + static_cast<int>(behind >> 16)) / 2;
    return std::abs(red - wanted) <= 4 && (seen & 0xFF) <= ((behind & 0xFF) + 1) / 2 + 4;
  };
  EXPECT_TRUE(testing::pump_until(parts_->loop, half_red, milliseconds(5000)))
      << "faded to half over what lies behind: " << std::hex << screen_at(112, 124) << " behind " << behind;
}

// A picture's own see-through pixels (a logo's clear background, a half-clear band) show what lies
// behind with a compositor. Without one nothing lies behind a window but black: the picture shows over
// white instead, as a faded one does (a clear pixel white, half blue light blue), never black or navy.
// Run on a desktop with a compositor and on one without.
TEST_F(GtkWebviewBackdrop, APicturesSeeThroughPixelsShowWhatLiesBehindOrWhiteWithoutACompositor) {
  auto frame = std::make_shared<RgbaImage>(solid(2, 1, 0, 0, 255, 128));
  frame->pixels[3] = 0;  // clear on the left, blue at half on the right
  const std::uint32_t behind = screen_at(100 + 12, 100 + 24);
  ASSERT_TRUE(parts_->backdrop->place("capture", {.inset = 8}));
  ASSERT_TRUE(parts_->backdrop->set("capture", frame, 0));
  ASSERT_TRUE(parts_->shell->show("capture"));
  const bool composited = parts_->shell->compositing();
  const auto near = [](std::uint32_t seen, std::uint32_t wanted) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(static_cast<int>((seen >> shift) & 0xFF) - static_cast<int>((wanted >> shift) & 0xFF)) > 4) return false;
    }
    return true;
  };
  const auto half_blue_over = [](std::uint32_t under) {
    const auto half = [](std::uint32_t channel, std::uint32_t blue) { return (channel * 127 + blue * 128) / 255; };
    return half((under >> 16) & 0xFF, 0) << 16 | half((under >> 8) & 0xFF, 0) << 8 | half(under & 0xFF, 255);
  };
  const std::uint32_t under = composited ? behind : 0xFFFFFF;
  // The picture is stretched over the 48 x 32 box within the inset: its left pixel at x 108 to 131.
  EXPECT_TRUE(testing::pump_until(parts_->loop, [&] { return near(screen_at(100 + 12, 100 + 24), under); },
                                  milliseconds(20000)))
      << (composited ? "behind " : "white ") << std::hex << under << ", seen " << screen_at(112, 124);
  EXPECT_TRUE(testing::pump_until(parts_->loop, [&] { return near(screen_at(100 + 52, 100 + 24), half_blue_over(under)); },
                                  milliseconds(5000)))
      << "half blue over " << std::hex << under << ", seen " << screen_at(152, 124);
}

// ---- the holder alone: what it paints into its window ----

// The shared-memory segments this process has made and not yet freed, by id, with their sizes.
std::map<int, std::size_t> segments_of_ours() {
  std::map<int, std::size_t> found;
  std::ifstream table("/proc/sysvipc/shm");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    long long key = 0, perms = 0;
    int id = -1;
    std::size_t size = 0;
    pid_t creator = 0;
    if (fields >> key >> id >> perms >> size >> creator && creator == getpid()) found[id] = size;
  }
  return found;
}

// cairo's shared-memory pools made since `before`: every segment of ours made since but the picture's
// own memory (`picture_bytes` large).
std::size_t pools_since(const std::map<int, std::size_t>& before, std::size_t picture_bytes) {
  std::map<int, std::size_t> made = segments_of_ours();
  for (const auto& [id, size] : before) made.erase(id);
  std::erase_if(made, [&](const auto& segment) { return segment.second == picture_bytes; });
  return made.size();
}

// A borderless window of the given visual holding nothing but a holder, as a capture overlay's window
// holds its page.
class GtkWebviewHolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = testing::gtk_unavailable(); !why.empty()) GTEST_SKIP() << why;
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    (void)testing::pump_until(loop_, [] { return false; }, milliseconds(50));
  }

  // The window at (x, y), `width` x `height`, on the screen's ARGB visual (as a compositor gives a
  // transparent window) or on its default one.
  GtkWidget* open(int x, int y, int width, int height, bool argb) {
    constexpr int kPopup = 1;  // GTK_WINDOW_POPUP: placed at once, without the window manager
    window_ = gtk_window_new(kPopup);
    if (void* visual = argb ? gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_)) : nullptr) {
      gtk_widget_set_visual(window_, visual);
    }
    gtk_window_move(window_, x, y);
    gtk_window_set_default_size(window_, width, height);
    GtkWidget* holder = linux::view_holder_new();
    gtk_container_add(window_, holder);
    gtk_widget_show(holder);
    return holder;
  }

  // The window's own pixels as 0xRRGGBB, read by another client; empty when it cannot be read.
  std::vector<std::uint32_t> window_pixels(int width, int height) {
    std::vector<std::uint32_t> pixels;
    const ::Window window = gdk_x11_window_get_xid(gtk_widget_get_window(window_));
    XImage* image = XGetImage(other_.display(), window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return pixels;
    if (image->bits_per_pixel == 32) {
      for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + std::size_t(y) * image->bytes_per_line);
        for (int x = 0; x < width; ++x) pixels.push_back(row[x] & 0xFFFFFF);
      }
    }
    image->f.destroy_image(image);
    return pixels;
  }

  linux::GlibMainLoop loop_;
  testing::OtherClient other_;
  void* window_ = nullptr;
};

// A frozen screen as large as its window is copied onto it pixel for pixel, on either visual, and by
// the server from the picture's own memory: no memory appears for sending the pixels over (cairo's
// pool for pictures it uploads, which it would keep for good).
TEST_F(GtkWebviewHolder, APictureOfTheWindowsSizeIsCopiedPixelForPixelWithoutAnUpload) {
  constexpr int kWidth = 1280, kHeight = 720;
  RgbaImage frame = patterned(kWidth, kHeight, [](int x, int y) { return std::array<int, 3>{x, y + x / 256, x ^ y}; });
  std::vector<std::uint32_t> expected(std::size_t(kWidth) * kHeight);
  linux::shade_into_cairo_pixels(frame, 0x38, reinterpret_cast<std::uint8_t*>(expected.data()), 4 * kWidth);
  for (std::uint32_t& pixel : expected) pixel &= 0xFFFFFF;

  for (const bool argb : {false, true}) {
    SCOPED_TRACE(argb ? "ARGB visual" : "default visual");
    GtkWidget* holder = open(50, 40, kWidth, kHeight, argb);
    ASSERT_TRUE(linux::view_holder_set_backdrop(holder, std::make_shared<const RgbaImage>(frame), 0x38));
    const std::map<int, std::size_t> before = segments_of_ours();
    gtk_widget_show(window_);
    std::vector<std::uint32_t> seen;
    EXPECT_TRUE(testing::pump_until(loop_, [&] { return (seen = window_pixels(kWidth, kHeight)) == expected; }))
        << "first pixel " << std::hex << (seen.empty() ? 0u : seen[0]) << " wanted " << expected[0];
    std::map<int, std::size_t> made = segments_of_ours();
    for (const auto& [id, size] : before) made.erase(id);
    EXPECT_TRUE(made.empty()) << made.size() << " new segment(s), the first of " << made.begin()->second << " bytes";
    gtk_widget_destroy(std::exchange(window_, nullptr));
  }
}

// A part asked to be clear shows the picture's own pixels over the shaded rest, follows each new part,
// and is gone when a new picture comes (a new capture starts shaded all over). The window only watches
// the picture: once its owner lets go, the part shows shaded again.
TEST_F(GtkWebviewHolder, AClearPartShowsThePictureUnshadedUntilANewPictureComes) {
  constexpr int kWidth = 320, kHeight = 200;
  auto frame = std::make_shared<const RgbaImage>(
      patterned(kWidth, kHeight, [](int x, int y) { return std::array<int, 3>{x % 256, y, (x * y) % 256}; }));
  std::vector<std::uint32_t> shaded(std::size_t(kWidth) * kHeight), clear(shaded.size());
  linux::shade_into_cairo_pixels(*frame, 0x38, reinterpret_cast<std::uint8_t*>(shaded.data()), 4 * kWidth);
  linux::shade_into_cairo_pixels(*frame, 0, reinterpret_cast<std::uint8_t*>(clear.data()), 4 * kWidth);
  const auto expected_with = [&](std::optional<WindowRect> part) {
    std::vector<std::uint32_t> pixels(shaded.size());
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const std::size_t i = std::size_t(y) * kWidth + x;
        const bool inside = part && x >= part->x && x < part->x + part->width && y >= part->y && y < part->y + part->height;
        pixels[i] = (inside ? clear[i] : shaded[i]) & 0xFFFFFF;
      }
    }
    return pixels;
  };
  GtkWidget* holder = open(50, 40, kWidth, kHeight, false);
  ASSERT_TRUE(linux::view_holder_set_backdrop(holder, frame, 0x38));
  gtk_widget_show(window_);
  std::vector<std::uint32_t> seen;
  const auto shows = [&](const std::vector<std::uint32_t>& wanted) {
    return testing::pump_until(loop_, [&] { return (seen = window_pixels(kWidth, kHeight)) == wanted; });
  };
  ASSERT_TRUE(shows(expected_with(std::nullopt)));
  // The first part lies partly outside the window: only what lies inside shows clear.
  for (const WindowRect part : {WindowRect{40, 30, 100, 60}, WindowRect{250, 150, 200, 90}}) {
    linux::view_holder_set_clear(holder, part);
    EXPECT_EQ(linux::view_holder_backdrop(holder)->clear, part);
    EXPECT_TRUE(shows(expected_with(part))) << "part at " << part.x << "," << part.y;
  }
  ASSERT_TRUE(linux::view_holder_set_backdrop(holder, frame, 0x38));
  EXPECT_EQ(linux::view_holder_backdrop(holder)->clear, std::nullopt);
  EXPECT_TRUE(shows(expected_with(std::nullopt)));
  linux::view_holder_set_clear(holder, WindowRect{10, 10, 50, 50});
  EXPECT_TRUE(shows(expected_with(WindowRect{10, 10, 50, 50})));
  frame.reset();
  linux::view_holder_set_clear(holder, WindowRect{12, 10, 50, 50});  // paints again
  EXPECT_TRUE(shows(expected_with(std::nullopt)));
}

// A picture that is not copied pixel for pixel is sent to the server from the client's memory, through
// shared memory of cairo's; when the window goes and hands its memory on (as a capture overlay does
// after its capture), that memory goes from this process too.
TEST_F(GtkWebviewHolder, WhatWasKeptForSendingAPictureGoesWhenTheWindowHandsItsMemoryOn) {
  constexpr int kWidth = 1280, kHeight = 720;
  const RgbaImage half = solid(kWidth / 2, kHeight / 2, 200, 100, 50);
  GtkWidget* holder = open(50, 40, kWidth, kHeight, false);
  const std::map<int, std::size_t> before = segments_of_ours();
  ASSERT_TRUE(linux::view_holder_set_backdrop(holder, std::make_shared<const RgbaImage>(half), 0));
  const std::size_t picture_bytes = std::size_t(kWidth / 2) * (kHeight / 2) * 4;
  const auto pools = [&] { return pools_since(before, picture_bytes); };
  gtk_widget_show(window_);
  ASSERT_TRUE(testing::pump_until(loop_, [&] { return window_pixels(1, 1) == std::vector<std::uint32_t>{0xC86432}; }));
  ASSERT_GT(pools(), 0u) << "the stretched picture went to the server some other way: this test tells nothing";

  cairo_surface_t* memory = linux::view_holder_take_memory(holder);
  EXPECT_TRUE(testing::pump_until(loop_, [&] { return pools() == 0; }, milliseconds(5000)))
      << pools() << " segment(s) of cairo's left";
  cairo_surface_destroy(memory);
}

// A window whose view is laid over its picture (a picture pin's) sends the picture and the page to the
// server through cairo's shared memory at each full drawing; once it has drawn, that memory goes on its
// own, in this process and in the server alike, without the window going: each pin's drawing would
// otherwise leave the pool the larger for good.
TEST_F(GtkWebviewHolder, WhatWasKeptForSendingAViewLaidOverItsPictureGoesOnceItHasDrawn) {
  constexpr int kWidth = 1280, kHeight = 720;
  const RgbaImage half = solid(kWidth / 2, kHeight / 2, 200, 100, 50);
  GtkWidget* holder = open(50, 40, kWidth, kHeight, false);
  // Stands for the web view: any widget that draws.
  auto* view = static_cast<GtkWidget*>(gtk_label_new(""));
  linux::paint_view_over_backdrop(view);
  gtk_container_add(holder, view);
  gtk_widget_show(view);
  const std::map<int, std::size_t> before = segments_of_ours();
  ASSERT_TRUE(linux::view_holder_set_backdrop(holder, std::make_shared<const RgbaImage>(half), 0));
  const std::size_t picture_bytes = std::size_t(kWidth / 2) * (kHeight / 2) * 4;
  const auto pools = [&] { return pools_since(before, picture_bytes); };
  std::size_t most = 0;
  gtk_widget_show(window_);
  ASSERT_TRUE(testing::pump_until(loop_, [&] {
    most = std::max(most, pools());
    return window_pixels(1, 1) == std::vector<std::uint32_t>{0xC86432};
  }));
  most = std::max(most, pools());
  ASSERT_GT(most, 0u) << "the stretched picture went to the server some other way: this test tells nothing";
  EXPECT_TRUE(testing::pump_until(loop_, [&] { return pools() == 0; }, milliseconds(5000)))
      << pools() << " segment(s) of cairo's left";
  EXPECT_EQ(window_pixels(1, 1), std::vector<std::uint32_t>{0xC86432}) << "the picture still shows";
}

}  // namespace
}  // namespace tovenix::platform
