// The frozen picture beneath a window's page, the same for the in-memory service and, under a
// desktop, the GTK one: what a window keeps of its picture, its shade and clear part, and the memory it
// lends for the next one. What the GTK windows really show on the screen is in webview_backdrop_test.cpp.

#include "platform/window_backdrop.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "webview_shell_support.h"

namespace tovenix::platform {
namespace {

struct FakeBackend {
  static constexpr const char* kName = "Fake";
  static std::string unavailable() { return {}; }
  fake::FakeWebviewShell shell;
  fake::FakeWindowBackdrop backdrop{shell};
  WebviewShell& get_shell() { return shell; }
  WindowBackdrop& get_backdrop() { return backdrop; }
};

struct GtkBackend {
  static constexpr const char* kName = "Gtk";
  static std::string unavailable() { return testing::gtk_unavailable(); }
  testing::GtkShellParts parts;
  WebviewShell& get_shell() { return *parts.shell; }
  WindowBackdrop& get_backdrop() { return *parts.backdrop; }
};

BackdropState state_of(std::int32_t width, std::int32_t height, std::uint8_t shade_alpha,
                       BackdropPlacement placement = {}, std::optional<WindowRect> clear = std::nullopt) {
  return BackdropState{width, height, shade_alpha, placement, clear};
}

// Every case starts with one shown window, "capture", of 320 x 200.
template <class Backend>
class WindowBackdropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = Backend::unavailable(); !why.empty()) GTEST_SKIP() << why;
    backend_ = std::make_unique<Backend>();
    ShellSetup setup = testing::blank_page_setup();
    ASSERT_TRUE(shell().start(std::move(setup)));
    WindowOptions options;
    options.label = "capture";
    options.width = 320;
    options.height = 200;
    options.focused = false;
    options.decorations = false;
    ASSERT_TRUE(shell().create_window(options));
  }

  WebviewShell& shell() { return backend_->get_shell(); }
  WindowBackdrop& backdrop() { return backend_->get_backdrop(); }

  std::unique_ptr<Backend> backend_;
};

using Backends = ::testing::Types<FakeBackend, GtkBackend>;
TYPED_TEST_SUITE(WindowBackdropTest, Backends, testing::BackendNames);

TYPED_TEST(WindowBackdropTest, BackdropsAreKeptUntilReplacedOrCleared) {
    auto backdrop = [&] { return this->backdrop().state("capture"); };
  auto frame = [](int width, int height, std::size_t pixels) {
    auto made = std::make_shared<RgbaImage>();
    made->width = width;
    made->height = height;
    made->pixels.assign(pixels, 0x80);
    return made;
  };
  EXPECT_FALSE(backdrop());

  ASSERT_TRUE(this->backdrop().set("capture", frame(4, 2, 32), 96));
  EXPECT_EQ(backdrop(), state_of(4, 2, 96));
  ASSERT_TRUE(this->shell().hide("capture"));
  ASSERT_TRUE(this->shell().show("capture"));
  EXPECT_EQ(backdrop(), state_of(4, 2, 96)) << "hiding and showing keeps it";
  ASSERT_TRUE(this->backdrop().set_clear("capture", WindowRect{1, 0, 2, 2}));
  EXPECT_EQ(backdrop(), state_of(4, 2, 96, {}, WindowRect{1, 0, 2, 2}));
  ASSERT_TRUE(this->backdrop().set("capture", frame(3, 3, 36), 0));
  EXPECT_EQ(backdrop(), state_of(3, 3, 0)) << "a new picture starts shaded all over";
  EXPECT_FALSE(this->backdrop().set_clear("nothing", WindowRect{0, 0, 1, 1}));

  // A picture whose pixels do not match its size changes nothing.
  for (const auto& bad : {frame(4, 2, 31), frame(4, 2, 36), frame(0, 2, 8), frame(-4, -2, 32), frame(2, 2, 0)}) {
    const auto refused = this->backdrop().set("capture", bad, 10);
    ASSERT_FALSE(refused) << bad->width << "x" << bad->height << " with " << bad->pixels.size();
    EXPECT_EQ(refused.error(), kBadBackdropError);
  }
  EXPECT_EQ(backdrop(), state_of(3, 3, 0));
  EXPECT_FALSE(this->backdrop().set("nothing", frame(1, 1, 4), 0));

  ASSERT_TRUE(this->backdrop().set("capture", nullptr, 0));
  EXPECT_FALSE(backdrop());
  ASSERT_TRUE(this->backdrop().set("capture", frame(1, 1, 4), 1));
  ASSERT_TRUE(this->backdrop().set("capture", std::make_shared<RgbaImage>(), 0));
  EXPECT_FALSE(backdrop()) << "an empty picture clears it too";

  ASSERT_TRUE(this->backdrop().set("capture", frame(2, 1, 8), 0));
  ASSERT_TRUE(this->backdrop().drop("capture"));
  EXPECT_FALSE(backdrop()) << "dropping clears it";
  ASSERT_TRUE(this->backdrop().set("capture", frame(2, 1, 8), 0));
  EXPECT_EQ(backdrop(), state_of(2, 1, 0)) << "a dropped backdrop can be set again";
  EXPECT_FALSE(this->backdrop().drop("nothing"));
}

// A window that keeps the only copy of its picture (a pin) gives it back as it was given.
TYPED_TEST(WindowBackdropTest, TheBackdropsPixelsComeBackAsTheyWereGivenUntilItIsCleared) {
    EXPECT_FALSE(this->backdrop().pixels("capture"));
  auto frame = std::make_shared<RgbaImage>();
  frame->width = 3;
  frame->height = 2;
  frame->pixels = {10, 20, 30, 255, 200, 100, 50, 255, 0, 0, 0, 255, 255, 255, 255, 255, 1, 2, 3, 255, 7, 8, 9, 255};
  ASSERT_TRUE(this->backdrop().set("capture", frame, 0));
  ASSERT_TRUE(this->shell().hide("capture"));
  const auto back = this->backdrop().pixels("capture");
  ASSERT_TRUE(back) << "a hidden window keeps its picture";
  EXPECT_EQ(*back, *frame);
  EXPECT_FALSE(this->backdrop().pixels("nothing"));
  ASSERT_TRUE(this->backdrop().set("capture", nullptr, 0));
  EXPECT_FALSE(this->backdrop().pixels("capture"));
}

// Memory a window lends for its next backdrop is shown as the borrower left it, but only while the
// loan is the window's last word on its backdrop: a canvas given back after another loan or another
// backdrop is not the window's own any more, and the frame given with it is shown instead.
TYPED_TEST(WindowBackdropTest, ALentCanvasIsShownAsItWasFilledWhileTheLoanStands) {
    auto frame = std::make_shared<RgbaImage>();
  frame->width = 2;
  frame->height = 1;
  frame->pixels = {10, 20, 30, 255, 40, 50, 60, 255};
  const std::vector<std::uint8_t> other = {200, 150, 100, 255, 90, 80, 70, 255};
  // What the borrower writes: another picture than the frame, so it shows which of the two is shown.
  const auto fill = [&](const ShadedCanvas& canvas) {
    ASSERT_EQ(std::tuple(canvas.width, canvas.height), std::tuple(2u, 1u));
    shade_rgba_rows(other.data(), 2, 0, 1, canvas);
  };
  auto first = this->backdrop().lend("capture", 2, 1, 0);
  ASSERT_TRUE(first);
  fill(*first);
  auto second = this->backdrop().lend("capture", 2, 1, 0);
  ASSERT_TRUE(second);
  ASSERT_TRUE(this->backdrop().set_shaded("capture", frame, *first));
  EXPECT_EQ(this->backdrop().pixels("capture")->pixels, frame->pixels) << "lent anew since";

  auto third = this->backdrop().lend("capture", 2, 1, 0);
  ASSERT_TRUE(third);
  fill(*third);
  ASSERT_TRUE(this->backdrop().set("capture", frame, 0));
  ASSERT_TRUE(this->backdrop().set_shaded("capture", frame, *third));
  EXPECT_EQ(this->backdrop().pixels("capture")->pixels, frame->pixels) << "another backdrop came since";

  auto fourth = this->backdrop().lend("capture", 2, 1, 0);
  ASSERT_TRUE(fourth);
  EXPECT_FALSE(this->backdrop().state("capture")) << "a loan clears the backdrop in force";
  fill(*fourth);
  ASSERT_TRUE(this->backdrop().set_shaded("capture", frame, *fourth));
  EXPECT_EQ(this->backdrop().state("capture"), state_of(2, 1, 0));
  EXPECT_EQ(this->backdrop().pixels("capture")->pixels, other);

  EXPECT_FALSE(this->backdrop().lend("nothing", 2, 1, 0));
  EXPECT_FALSE(this->backdrop().set_shaded("nothing", frame, *fourth));
}

// Two borrowers never write the same memory: a canvas still held when the window lends again (a grab
// of an ended capture that has not let go) keeps its memory to itself, and memory nobody holds any
// more is lent again.
TYPED_TEST(WindowBackdropTest, MemoryStillHeldByACanvasIsNotLentTwice) {
    std::optional<ShadedCanvas> held = this->backdrop().lend("capture", 4, 2, 0x38);
  ASSERT_TRUE(held);
  std::optional<ShadedCanvas> next = this->backdrop().lend("capture", 4, 2, 0x38);
  ASSERT_TRUE(next);
  EXPECT_NE(next->pixels, held->pixels);
  std::uint8_t* const memory = next->pixels;
  held.reset();
  next.reset();
  std::optional<ShadedCanvas> again = this->backdrop().lend("capture", 4, 2, 0x38);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->pixels, memory) << "memory nobody holds serves the next loan";
}

// The surround is kept until set again; a window closed and made anew under its label is another
// window, which starts without the picture, the surround or the placement of the one that went.
TYPED_TEST(WindowBackdropTest, AWindowMadeAnewUnderItsLabelStartsWithNoneOfTheLastOnesPicture) {
  const Surround dim{{10, 20, 30, 40}, 0x1c1c1e38};
  EXPECT_FALSE(this->backdrop().surround("capture"));
  ASSERT_TRUE(this->backdrop().set_surround("capture", dim));
  EXPECT_EQ(this->backdrop().surround("capture"), dim);
  EXPECT_FALSE(this->backdrop().set_surround("nothing", dim));
  const BackdropPlacement placed{.inset = 8, .quarter_turns = 1};
  ASSERT_TRUE(this->backdrop().place("capture", placed));
  auto frame = std::make_shared<RgbaImage>(RgbaImage{2, 1, std::vector<std::uint8_t>(8, 0xff)});
  ASSERT_TRUE(this->backdrop().set("capture", frame, 0));
  EXPECT_EQ(this->backdrop().state("capture"), state_of(2, 1, 0, placed));

  ASSERT_TRUE(this->shell().close("capture"));
  EXPECT_FALSE(this->backdrop().state("capture"));
  EXPECT_FALSE(this->backdrop().set("capture", frame, 0)) << "no window to paint it";
  WindowOptions again;
  again.label = "capture";
  again.focused = false;
  ASSERT_TRUE(this->shell().create_window(again));
  EXPECT_FALSE(this->backdrop().state("capture"));
  EXPECT_FALSE(this->backdrop().surround("capture"));
  EXPECT_FALSE(this->backdrop().pixels("capture"));
  ASSERT_TRUE(this->backdrop().set("capture", frame, 0));
  EXPECT_EQ(this->backdrop().state("capture"), state_of(2, 1, 0)) << "placed as the default places it";
}

}  // namespace
}  // namespace tovenix::platform
