// Pins made, closed, hidden and restored on the in-memory desktop.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "longcap/long_capture_service.h"
#include "pins/kept_picture.h"
#include "pins/pin_backdrop.h"
#include "pins/pin_lifecycle.h"
#include "pins/pins_commands.h"
#include "pins_fixture.h"
#include "support/work_since.h"

namespace tovenix::pins {
namespace {

using PinLifecycle = PinsFixture;

// A long capture that holds a stitched picture until it is taken.
class StitchedPicture final : public longcap::LongCaptureService {
 public:
  explicit StitchedPicture(std::optional<RgbaImage> picture) : picture_(std::move(picture)) {}
  std::optional<RgbaImage> take_picture() override { return std::exchange(picture_, std::nullopt); }

 private:
  std::optional<RgbaImage> picture_;
};

RgbaImage blank(std::uint32_t width, std::uint32_t height) {
  return RgbaImage{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 90)};
}

// A 1920x1080 capture on a monitor of scale 1 whose committed selection is 40x30 at (100, 50).
void select_region_of_a_capture(core::App& app) {
  capture::CaptureSession session;
  session.image = std::make_shared<const RgbaImage>(blank(1920, 1080));
  session.selection_rect = {100, 50, 40, 30};
  session.selection_image = blank(40, 30);
  *app.data.capture.session.lock() = std::move(session);
  *app.data.capture.overlay_target.lock() = capture::OverlayTarget{0, 0, 1920, 1080, 1};
}

TEST_F(PinLifecycle, PinButtonPinsTheSelectionOrTheStitchedLongCaptureAtTheSelectionsCorner) {
  struct Case {
    const char* name;
    std::optional<RgbaImage> stitched;
    double width, height;
  };
  const Case cases[] = {{"selection", std::nullopt, 40, 30}, {"stitched", blank(40, 900), 40, 900}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    select_region_of_a_capture(app_);
    app_.longcap = std::make_unique<StitchedPicture>(c.stitched);

    const nlohmann::json reply = call_json("pin_current", "{}", "capture");
    EXPECT_EQ(reply["x"], 100);
    EXPECT_EQ(reply["y"], 50);
    EXPECT_EQ(reply["width"], c.width);
    EXPECT_EQ(reply["height"], c.height);
    const std::string label = "pin-" + std::to_string(app_.data.pins.next_pin_id.load() - 1);
    ASSERT_TRUE(record(label));
    EXPECT_EQ(record(label)->height, c.height);
    // Taking the stitched picture ended the long capture: a second pin is of the selection again.
    EXPECT_FALSE(app_.longcap->take_picture());
  }
}

// The pin's copy replaces the capture's earlier one on the clipboard, clip file included, and costs one
// drawing and one encoding: its PNG is the clip file's bytes, and the bitmap waits for a reader.
TEST_F(PinLifecycle, APinCopiesOnceAndItsClipFileTakesTheCapturesEarlierOnesPlace) {
  select_region_of_a_capture(app_);
  call_json("pin_current", "{}", "capture");
  const std::vector<std::filesystem::path> first = desktop_.clipboard->content().files;
  ASSERT_EQ(first.size(), 1u);
  ASSERT_TRUE(std::filesystem::exists(first.front()));

  const tovenix::testing::WorkSince work;
  call_json("pin_current", "{}", "capture");
  EXPECT_EQ(work[PictureWork::Render], 1u);
  EXPECT_EQ(work[PictureWork::Png], 1u);
  EXPECT_EQ(work.encodes(), 1u);
  const std::vector<std::filesystem::path> second = desktop_.clipboard->content().files;
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second, first);
  EXPECT_FALSE(std::filesystem::exists(first.front()));
  EXPECT_EQ(app_.data.capture.session.lock()->value().clip_file, second.front());
}

// A picture pin's window paints the picture within the glow band for as long as it is open, so its
// page holds no copy; until the page is ready the window also holds back its input: a wheel turn on a
// pin that looks ready, but whose page does not listen yet, would otherwise be lost.
TEST_F(PinLifecycle, APinFromTheCapturePaintsItsPictureBeneathItsPageAndHoldsInputUntilThePageIsReady) {
  select_region_of_a_capture(app_);
  call_json("pin_current", "{}", "capture");
  const std::string label = "pin-" + std::to_string(app_.data.pins.next_pin_id.load() - 1);
  const platform::BackdropState picture{40, 30, 0, {.inset = 12}};
  EXPECT_EQ(window(label).width, 64);
  EXPECT_EQ(desktop_.backdrop->state(label), picture);
  EXPECT_TRUE(window(label).input_held);

  // Another window's page does not speak for the pin's.
  for (const char* caller : {"capture", "pin-999", "tips-1", "pin-01"}) {
    call_json("pin_painted", "{}", caller);
    EXPECT_TRUE(window(label).input_held) << caller;
  }
  call_json("pin_painted", "{}", label);
  EXPECT_FALSE(window(label).input_held);
  EXPECT_EQ(desktop_.backdrop->state(label), picture) << "the picture stays: the page paints none";

  // Over a picture painted by the window, the page goes without compositing, and each time it says it
  // has painted (a menu closed, the glow faded) it is painted afresh, which clears what it left.
  EXPECT_FALSE(window(label).composited);
  EXPECT_EQ(window(label).page_repaints, 1u);
  call_json("pin_painted", "{}", "pin-999");
  call_json("pin_painted", "{}", label);
  EXPECT_EQ(window(label).page_repaints, 2u);
}

TEST(PinPicturePlacement, KeepsTheBandAtTheScaleAndFollowsTheTurnMirrorAndFade) {
  struct Case {
    const char* name;
    PinMetrics metrics;
    double scale;
    platform::BackdropPlacement placement;
  };
  const Case cases[] = {
      {"as taken", {}, 1.0, {.inset = 12}},
      {"zoomed: the window's size says it", {.scale = 2.5}, 1.0, {.inset = 12}},
      {"a band of 12 logical pixels at 1.5", {}, 1.5, {.inset = 18}},
      {"at 2", {}, 2.0, {.inset = 24}},
      {"turned clockwise", {.rotate = 90}, 1.0, {.inset = 12, .quarter_turns = 1}},
      {"turned three times", {.rotate = 270}, 1.0, {.inset = 12, .quarter_turns = 3}},
      {"mirrored both ways", {.flipX = true, .flipY = true}, 1.0, {.inset = 12, .flip_x = true, .flip_y = true}},
      {"faded", {.opacity = 0.3}, 1.0, {.inset = 12, .opacity = 0.3}},
  };
  for (const Case& c : cases) EXPECT_EQ(pin_picture_placement(c.metrics, c.scale), c.placement) << c.name;
}

TEST_F(PinsAtOneAndAHalf, ClipboardPinOpensBesideThePointerAtTheMonitorsScale) {
  // Pointer at physical (300, 150) on a 1.5 monitor: logical (200, 100); the 600x300 picture is 400x200.
  const std::string label = clipboard_picture_pin(600, 300, {300, 150});
  EXPECT_EQ(label, "pin-1");
  const platform::WindowState w = window(label);
  // Content at (212, 112) logical; the window's corner is 12 up and left: the pointer itself.
  EXPECT_EQ(w.x, 300);
  EXPECT_EQ(w.y, 150);
  EXPECT_EQ(w.width, 636);   // (400 + 24) x 1.5
  EXPECT_EQ(w.height, 336);  // (200 + 24) x 1.5
  EXPECT_TRUE(w.visible);
  EXPECT_TRUE(w.keep_above);
  EXPECT_TRUE(w.skip_taskbar);
  EXPECT_TRUE(w.transparent);
  EXPECT_FALSE(w.decorations);
  EXPECT_FALSE(w.focused);
  EXPECT_EQ(w.page_scale, 1.5) << "the page is laid out in logical pixels";
  const auto pin = record(label);
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->width, 400);
  EXPECT_EQ(pin->height, 200);
  ASSERT_TRUE(pin->frame);
  EXPECT_EQ(*pin->frame, (PinFrame{200, 100, 424, 224}));

  // The members in the order the view's contract gives them.
  EXPECT_EQ(call("pin_source", R"({"label":"pin-1"})").body, R"({"kind":"image","metrics":{"width":400.0,"height":200.0,"scale":1.0,"opacity":1.0,)"
                           R"("clickThrough":false,"flipX":false,"flipY":false,"rotate":0,"glow":12.0}})");
}

// The restore slot keeps a closed pin's picture as a PNG, made on a worker, and gives back the same
// pixels: a decoded picture would hold hundreds of megabytes for the rest of the session.
TEST_F(PinLifecycle, TheRestoreSlotKeepsThePictureCompressedAndRestoresItPixelForPixel) {
  RgbaImage picture{400, 300, std::vector<std::uint8_t>(std::size_t{400} * 300 * 4)};
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    picture.pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>((i / 4 % 400) * 7 / 11 + i / 1600 % 3 * (i % 4));
  }
  const auto pixels = std::make_shared<const RgbaImage>(picture);
  desktop_.display->set_pointer(platform::ScreenPoint{300, 300});
  create_clipboard_pin(ctx_, ClipboardPin{PinPicture{}, 400, 300, pixels}, placement_at_pointer(app_.platform));
  EXPECT_EQ(call("close_pin", R"({"label":"pin-1"})").body, "null");
  const auto kept = [&] {
    auto slot = app_.data.pins.restore.lock();
    return slot->has_value() && (*slot)->picture ? (*slot)->picture->held_bytes() : std::size_t{0};
  };
  ASSERT_TRUE(pump_until([&] { return kept() > 0 && kept() < picture.pixels.size() / 2; }))
      << "the slot holds " << kept() << " bytes for a picture of " << picture.pixels.size();
  restore_last_pin(ctx_);
  ASSERT_TRUE(desktop_.backdrop->pixels("pin-2"));
  EXPECT_TRUE(*desktop_.backdrop->pixels("pin-2") == picture) << "the same pixels";
}

// A picture whose PNG would be larger than its pixels (noise) stays as pixels: the slot never holds
// more than the decoded picture, and either way gives the same pixels back.
TEST(KeptPicture, KeepsTheSmallerOfThePngAndThePixels) {
  struct Case {
    const char* name;
    bool noise;
  };
  for (const Case& c : {Case{"smooth", false}, Case{"noise", true}}) {
    RgbaImage picture{320, 200, std::vector<std::uint8_t>(std::size_t{320} * 200 * 4)};
    std::uint32_t state = 2463534242u;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
      state ^= state << 13, state ^= state >> 17, state ^= state << 5;
      const auto smooth = static_cast<std::uint8_t>(i / 4 % 320 * 3 / 4);
      picture.pixels[i] = c.noise ? static_cast<std::uint8_t>(state) : i % 4 == 3 ? 255 : smooth;
    }
    KeptPicture kept(std::make_shared<const RgbaImage>(picture));
    kept.compress();
    if (c.noise) {
      EXPECT_EQ(kept.held_bytes(), picture.pixels.size()) << c.name;
    } else {
      EXPECT_LT(kept.held_bytes(), picture.pixels.size() / 4) << c.name;
    }
    const auto back = kept.pixels();
    ASSERT_TRUE(back) << c.name;
    EXPECT_TRUE(*back == picture) << c.name << ": the same pixels";
  }
}

TEST_F(PinLifecycle, ClosingKeepsTheLastPinForRestoreAndNumbersAreNeverReused) {
  const std::string first = clipboard_picture_pin(100, 50, {400, 400});
  const std::string second = clipboard_picture_pin(100, 50, {800, 400});
  ASSERT_TRUE(call_json("zoom_pin", R"({"label":"pin-2","delta":1})").is_object());
  EXPECT_EQ(call("close_pin", R"({"label":"pin-2"})").body, "null");
  EXPECT_FALSE(desktop_.shell->has_window(second));
  EXPECT_FALSE(record(second));
  // A second close of the same label changes nothing, the restore slot included.
  EXPECT_EQ(call("close_pin", R"({"label":"pin-2"})").body, "null");
  ASSERT_TRUE(app_.data.pins.restore.lock()->has_value());

  restore_last_pin(ctx_);
  const auto restored = record("pin-3");
  ASSERT_TRUE(restored) << "the restored pin takes a new number";
  EXPECT_EQ(restored->scale, 1.25);
  EXPECT_EQ(window("pin-3").x, window(first).x + 400);  // where pin-2 was
  EXPECT_EQ(desktop_.backdrop->state("pin-3"), (platform::BackdropState{100, 50, 0, {.inset = 12}})) << "zoomed by its window's size";
  ASSERT_TRUE(desktop_.backdrop->pixels("pin-3"));
  EXPECT_EQ(*desktop_.backdrop->pixels("pin-3"), *pixels_of(100, 50)) << "the picture taken back from pin-2's window";
  EXPECT_FALSE(app_.data.pins.restore.lock()->has_value());
  restore_last_pin(ctx_);
  EXPECT_EQ(hints(), std::vector<std::string>{"i18n:hint.restore.empty"});

  // A picture restored turned is painted turned.
  ASSERT_TRUE(call_json("rotate_pin", R"({"label":"pin-1","clockwise":true})").is_object());
  EXPECT_EQ(call("close_pin", R"({"label":"pin-1"})").body, "null");
  restore_last_pin(ctx_);
  EXPECT_EQ(desktop_.backdrop->state("pin-4"), (platform::BackdropState{100, 50, 0, {.inset = 12, .quarter_turns = 1}}));
}

TEST_F(PinLifecycle, LabelsOfOtherWindowsCloseNothing) {
  clipboard_picture_pin(100, 50, {400, 400});
  platform::WindowOptions capture;
  capture.label = "capture";
  ASSERT_TRUE(desktop_.shell->create_window(capture));
  for (const char* label : {"capture", "edge-1", "pin-01", "settings"}) {
    EXPECT_EQ(call("close_pin", std::string(R"({"label":")") + label + "\"}").body, "null");
  }
  EXPECT_TRUE(desktop_.shell->has_window("capture"));
  EXPECT_TRUE(desktop_.shell->has_window("pin-1"));
  EXPECT_FALSE(app_.data.pins.restore.lock()->has_value());
}

TEST_F(PinLifecycle, WindowManagerCloseIsAClosePin) {
  clipboard_picture_pin(100, 50, {400, 400});
  clipboard_picture_pin(100, 50, {900, 400});
  desktop_.shell->user_closes("pin-1");
  ASSERT_TRUE(pump_until([&] { return !record("pin-1"); }));
  EXPECT_TRUE(pump_until([&] { return !desktop_.shell->has_window("pin-1"); }));
  EXPECT_EQ(close_all_count(ctx_), 1u);
  ASSERT_TRUE(app_.data.pins.restore.lock()->has_value());
}

TEST_F(PinLifecycle, CloseAllConfirmsTheCountItShowedAndKeepsTheLastPin) {
  for (int x : {100, 500, 900}) clipboard_picture_pin(100, 50, {x, 400});
  close_all_pins_on_main(ctx_, 3);
  ASSERT_TRUE(desktop_.shell->has_window("close-all"));
  EXPECT_TRUE(window("close-all").focused);
  EXPECT_EQ(call_json("close_all_count", "{}", "close-all"), 3);
  // A pin opened after the count was shown: the confirmation closes nothing and shows the new count.
  clipboard_picture_pin(100, 50, {100, 700});
  app_.data.pins.close_all_pending.store(3);
  EXPECT_EQ(call("confirm_close_all", "{}", "close-all").body, "null");
  EXPECT_EQ(app_.data.pins.pins.lock()->size(), 4u);
  EXPECT_EQ(events("close-all", "close-all-count").back(), "4");

  EXPECT_EQ(call("confirm_close_all", "{}", "close-all").body, "null");
  EXPECT_TRUE(app_.data.pins.pins.lock()->empty());
  for (const char* label : {"pin-1", "pin-2", "pin-3", "pin-4"}) EXPECT_FALSE(desktop_.shell->has_window(label));
  // Closed, not hidden: a hidden view would keep its web process alive.
  EXPECT_FALSE(desktop_.shell->has_window("close-all"));
  // The last of the list comes back: pin-4, opened at the pointer (100, 700).
  restore_last_pin(ctx_);
  EXPECT_TRUE(record("pin-5"));
  EXPECT_EQ(window("pin-5").x, 100);
  EXPECT_EQ(window("pin-5").y, 700);
  close_all_pins_on_main(ctx_, 1);
  ASSERT_TRUE(desktop_.shell->has_window("close-all"));
  EXPECT_EQ(call("dismiss_close_all", "{}", "close-all").body, "null");
  EXPECT_TRUE(window("close-all").invisible) << "parked again while a pin remains";
  call("close_pin", R"({"label":"pin-5"})");
  EXPECT_FALSE(desktop_.shell->has_window("close-all")) << "closed with the last pin";
}

// The close-all window is made with the first pin and waits parked (shown, invisible, unfocused) for
// its key, which then only has to let it be seen: one made when the key comes shows only once its page
// has loaded. Answered, it is parked again while pins remain.
TEST_F(PinLifecycle, TheCloseAllWindowWaitsParkedWhilePinsExist) {
  EXPECT_FALSE(desktop_.shell->has_window("close-all"));
  clipboard_picture_pin(100, 50, {100, 400});
  ASSERT_TRUE(desktop_.shell->has_window("close-all"));
  EXPECT_TRUE(window("close-all").visible);
  EXPECT_TRUE(window("close-all").invisible);
  EXPECT_FALSE(window("close-all").focused);
  clipboard_picture_pin(100, 50, {500, 400});

  close_all_pins_on_main(ctx_, 2);
  EXPECT_FALSE(window("close-all").invisible);
  EXPECT_TRUE(window("close-all").focused);
  EXPECT_EQ(events("close-all", "close-all-count").back(), "2");
  EXPECT_EQ(call("dismiss_close_all", "{}", "close-all").body, "null");
  EXPECT_TRUE(window("close-all").invisible);
  EXPECT_FALSE(window("close-all").focused) << "the keyboard goes back";

  close_all_pins_on_main(ctx_, 2);
  app_.data.pins.close_all_pending.store(2);
  EXPECT_EQ(call("confirm_close_all", "{}", "close-all").body, "null");
  EXPECT_FALSE(desktop_.shell->has_window("close-all")) << "closed with the pins";
}

TEST_F(PinLifecycle, HidingAndShowingAllPinsKeepsTuckedPinsBehindTheirTabs) {
  clipboard_picture_pin(100, 50, {100, 400});
  clipboard_picture_pin(100, 50, {1500, 400});
  ASSERT_EQ(call("tuck_pin", R"({"label":"pin-2"})").body, "null");
  ASSERT_TRUE(set_pins_visible(ctx_, true));
  EXPECT_FALSE(window("pin-1").visible);
  EXPECT_FALSE(window("edge-2").visible);
  ASSERT_TRUE(set_pins_visible(ctx_, false));
  EXPECT_TRUE(window("pin-1").visible);
  EXPECT_TRUE(window("edge-2").visible);
  EXPECT_FALSE(window("pin-2").visible);
  // A new pin while hidden shows them all first.
  ASSERT_TRUE(set_pins_visible(ctx_, true));
  clipboard_picture_pin(100, 50, {700, 700});
  EXPECT_FALSE(app_.data.pins.pins_hidden.load());
  EXPECT_TRUE(window("pin-1").visible);
}

TEST_F(PinLifecycle, AFailedWindowRemovesTheRecordAndStillUsesTheNumber) {
  desktop_.shell->fail_creates(std::pair<std::string, std::string>{"pin-", "no room"});
  clipboard_picture_pin(100, 50, {100, 400});
  EXPECT_TRUE(app_.data.pins.pins.lock()->empty());
  EXPECT_EQ(hints(), std::vector<std::string>{"i18n:hint.pin.window#no room"});
  desktop_.shell->fail_creates(std::nullopt);
  EXPECT_EQ(clipboard_picture_pin(100, 50, {100, 400}), "pin-2");
}

TEST_F(PinLifecycle, AClipboardPictureStaysBeneathItsPageThroughEveryZoomTurnMirrorAndFade) {
  desktop_.clipboard->put_from_other_program({.png = *png_of(300, 200)});
  pin_from_clipboard(ctx_);
  ASSERT_TRUE(pump_until([&] { return record("pin-1").has_value(); }));
  const auto placed = [&] { return desktop_.backdrop->state("pin-1").value_or(platform::BackdropState{}).placement; };
  EXPECT_EQ(desktop_.backdrop->state("pin-1"), (platform::BackdropState{300, 200, 0, {.inset = 12}}));
  call_json("pin_painted", "{}", "pin-1");

  ASSERT_TRUE(call_json("zoom_pin", R"({"label":"pin-1","delta":1})").is_object());
  EXPECT_EQ(window("pin-1").width, 399);  // 300 x 1.25 + 24: the picture fills the window less its band
  ASSERT_TRUE(call_json("rotate_pin", R"({"label":"pin-1","clockwise":false})").is_object());
  EXPECT_EQ(placed().quarter_turns, 3);
  ASSERT_TRUE(call_json("flip_pin", R"({"label":"pin-1","horizontal":true})").is_object());
  EXPECT_TRUE(placed().flip_x);
  ASSERT_TRUE(call_json("fade_pin", R"({"label":"pin-1","delta":-1})").is_object());
  EXPECT_TRUE(pump_until([&] { return placed().opacity < 1; })) << "a fade reaches the picture too";
  const double faded = record("pin-1")->opacity;
  EXPECT_EQ(placed().opacity, faded);
  ASSERT_TRUE(call_json("toggle_click_through", R"({"label":"pin-1"})").is_object());
  EXPECT_EQ(placed().opacity, 0.5);
  ASSERT_TRUE(call_json("toggle_click_through", R"({"label":"pin-1"})").is_object());
  EXPECT_EQ(placed().opacity, faded);
  ASSERT_TRUE(call_json("straighten_pin", R"({"label":"pin-1"})").is_object());
  EXPECT_EQ(placed(), (platform::BackdropPlacement{.inset = 12, .opacity = faded}));
  EXPECT_EQ(desktop_.backdrop->state("pin-1")->width, 300) << "still the one picture";
}

TEST_F(PinLifecycle, ClipboardActionPinsTextAndRefusesWhatItCannotShow) {
  desktop_.clipboard->put_from_other_program({.text = std::string(4000, 'a')});
  pin_from_clipboard(ctx_);
  ASSERT_TRUE(pump_until([&] { return record("pin-1").has_value(); }));
  EXPECT_TRUE(std::holds_alternative<PinText>(record("pin-1")->content));
  EXPECT_FALSE(window("pin-1").visible) << "a text pin waits for its view's fit";
  EXPECT_FALSE(desktop_.backdrop->state("pin-1")) << "a text card has only its page to paint it";
  EXPECT_TRUE(window("pin-1").composited) << "so its page is composited";
  auto fitted = call_json("fit_pin", R"({"label":"pin-1","width":1e9,"height":1000})");
  EXPECT_EQ(fitted["height"], 600);
  EXPECT_TRUE(window("pin-1").visible);
  EXPECT_LE(window("pin-1").width, 1920) << "the card keeps to its screen";

  desktop_.clipboard->put_from_other_program({.text = std::string(4001, 'a')});
  pin_from_clipboard(ctx_);
  ASSERT_TRUE(pump_until([&] { return hints().size() == 1; }));
  EXPECT_EQ(hints()[0], "i18n:hint.clipboard.empty");

  app_.data.capture.capture_open.store(true);
  desktop_.clipboard->put_from_other_program({.text = "text"});
  pin_from_clipboard(ctx_);
  pump_for(std::chrono::milliseconds(50));
  EXPECT_EQ(app_.data.pins.pins.lock()->size(), 1u);
}

TEST_F(PinLifecycle, AClipboardPictureThatComesSlowlyIsPinnedAndAnUnreadableOneIsNotCalledAbsent) {
  // The owner takes seconds to hand over a large picture: the read waits for it.
  desktop_.clipboard->put_from_other_program({.png = *png_of(64, 48), .text = "also text"});
  desktop_.clipboard->hand_over_pictures_after(std::chrono::seconds(5));
  pin_from_clipboard(ctx_);
  ASSERT_TRUE(pump_until([&] { return record("pin-1").has_value() || !hints().empty(); }));
  ASSERT_TRUE(record("pin-1")) << hints()[0];
  EXPECT_TRUE(std::holds_alternative<PinPicture>(record("pin-1")->content));
  // An owner that never answers is a clipboard that could not be read, not an empty one.
  desktop_.clipboard->hold();
  pin_from_clipboard(ctx_);
  ASSERT_TRUE(pump_until([&] { return !hints().empty(); }));
  EXPECT_EQ(hints()[0], "i18n:hint.clipboard.unreadable");
  EXPECT_EQ(app_.data.pins.pins.lock()->size(), 1u);
}

// A PNG as another program writes it: ours with a text chunk after the header, which an encoder of
// the decoded pixels would not write again.
std::string with_text_chunk(const std::string& png) {
  const std::string body = std::string("tEXt") + "Software" + '\0' + "elsewhere";
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char byte : body) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xffffffffu;
  const auto big_endian = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  constexpr std::size_t kAfterHeader = 8 + 25;  // the signature and the IHDR chunk
  return png.substr(0, kAfterHeader) + big_endian(std::uint32_t(body.size() - 4)) + body + big_endian(crc) +
         png.substr(kAfterHeader);
}

// The window keeps the only copy of a pin's picture: the clipboard's bytes are not kept, and the pin's
// PNG is made from the pixels the window paints (here the clipboard's own, less its text chunk).
TEST_F(PinLifecycle, AClipboardPicturesPngIsMadeFromThePixelsItsWindowPaints) {
  const std::string theirs = with_text_chunk(*png_of(30, 20));
  desktop_.clipboard->put_from_other_program({.png = theirs});
  pin_from_clipboard(ctx_);
  ASSERT_TRUE(pump_until([&] { return record("pin-1").has_value() || !hints().empty(); }));
  ASSERT_TRUE(record("pin-1")) << hints()[0];
  EXPECT_EQ(desktop_.backdrop->state("pin-1"), (platform::BackdropState{30, 20, 0, {.inset = 12}})) << "its pixels were decoded";
  ASSERT_TRUE(desktop_.backdrop->pixels("pin-1"));
  EXPECT_EQ(*desktop_.backdrop->pixels("pin-1"), *pixels_of(30, 20));
  const auto bytes = call("pin_pixels", R"({"label":"pin-1"})");
  ASSERT_EQ(bytes.kind, platform::CommandReply::Kind::Bytes);
  EXPECT_EQ(bytes.body, *png_of(30, 20));
}

// A picture pin whose window could not keep its picture has nothing to answer with and nothing to come
// back as: its close leaves the pin kept before it in the restore slot.
TEST_F(PinLifecycle, APicturePinWhoseWindowHoldsNoPictureAnswersAnErrorAndIsNotKeptForRestore) {
  clipboard_picture_pin(30, 20, {400, 400});
  const std::int32_t first_x = window("pin-1").x;
  EXPECT_EQ(call("close_pin", R"({"label":"pin-1"})").body, "null");
  desktop_.display->set_pointer(platform::ScreenPoint{800, 400});
  create_clipboard_pin(ctx_, ClipboardPin{PinPicture{}, 30, 20, nullptr}, placement_at_pointer(app_.platform));
  ASSERT_TRUE(record("pin-2"));
  const auto reply = call("pin_pixels", R"({"label":"pin-2"})");
  EXPECT_EQ(reply.kind, platform::CommandReply::Kind::Error);
  EXPECT_EQ(reply.body, std::string(kPinPictureGoneError));
  EXPECT_EQ(call("close_pin", R"({"label":"pin-2"})").body, "null");
  restore_last_pin(ctx_);
  ASSERT_TRUE(record("pin-3"));
  EXPECT_EQ(window("pin-3").x, first_x) << "pin-1 came back";
  ASSERT_TRUE(desktop_.backdrop->pixels("pin-3")) << "with its picture";
  EXPECT_EQ(*desktop_.backdrop->pixels("pin-3"), *pixels_of(30, 20));
}

TEST_F(PinLifecycle, AFileOnTheClipboardIsReadOnlyWhenItIsARegularFileWithinTheLimit) {
  // A pipe named on the clipboard has no writer: reading it would wait for ever.
  const std::filesystem::path pipe = temp_.path() / "pipe.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  desktop_.clipboard->put_from_other_program({.files = {pipe}});
  pin_from_clipboard(ctx_);
  const bool answered = pump_until([&] { return !hints().empty(); });
  if (!answered) std::ofstream(pipe) << "x";  // lets a blocked reader go before the test ends
  ASSERT_TRUE(answered) << "the clipboard worker blocked on the pipe";
  EXPECT_EQ(hints()[0], "i18n:hint.clipboard.empty");
  // A PNG file is pinned.
  const std::filesystem::path file = temp_.path() / "picture.png";
  std::ofstream(file, std::ios::binary) << *png_of(30, 20);
  desktop_.clipboard->put_from_other_program({.files = {file}});
  pin_from_clipboard(ctx_);
  ASSERT_TRUE(pump_until([&] { return !app_.data.pins.pins.lock()->empty(); }));
  EXPECT_EQ(record("pin-1")->width, 30);
}

TEST_F(PinLifecycle, AClipboardPictureTooLargeForAWindowIsRefusedBeforeItIsDecoded) {
  desktop_.clipboard->put_from_other_program({.png = *png_of(40000, 1), .text = "also text"});
  pin_from_clipboard(ctx_);
  ASSERT_TRUE(pump_until([&] { return !hints().empty(); }));
  EXPECT_EQ(hints()[0], "i18n:hint.pin.image-size");
  EXPECT_TRUE(app_.data.pins.pins.lock()->empty());
  // A picture within the limits wins over the text beside it.
  desktop_.clipboard->put_from_other_program({.png = *png_of(30, 20), .text = "also text"});
  pin_from_clipboard(ctx_);
  ASSERT_TRUE(pump_until([&] { return !app_.data.pins.pins.lock()->empty(); }));
  EXPECT_TRUE(std::holds_alternative<PinPicture>(app_.data.pins.pins.lock()->front().content));
}

}  // namespace
}  // namespace tovenix::pins
