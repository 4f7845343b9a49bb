// The picture of a pin as its page fetches it (`pin_pixels`).

#include <gtest/gtest.h>

#include "pins/pin_lifecycle.h"
#include "pins/pins_commands.h"
#include "pins_fixture.h"

namespace tovenix::pins {
namespace {

class PinPixels : public PinsFixture {};

TEST_F(PinPixels, AnswersThePictureOfAnOpenPin) {
  const std::string picture = clipboard_picture_pin(40, 30, {10, 10});
  const std::string text = "pin-" + std::to_string(app_.data.pins.next_pin_id.load());
  desktop_.clipboard->put_from_other_program({.text = std::string("a note")});
  pin_from_clipboard(ctx_);
  ASSERT_TRUE(pump_until([&] { return record(text).has_value(); }));
  ASSERT_NE(picture, text);

  struct Case {
    std::string label;
    std::optional<std::string> error;
  };
  for (const Case& c : {Case{"pin-9", std::string(kPinClosedText)}, Case{text, kPinIsTextError},
                        Case{"PIN-" + picture.substr(4), std::string(kPinClosedText)}}) {
    auto reply = call("pin_pixels", R"({"label":")" + c.label + R"("})");
    EXPECT_EQ(reply.kind, platform::CommandReply::Kind::Error) << c.label;
    EXPECT_EQ(reply.body, c.error) << c.label;
  }
  auto bytes = call("pin_pixels", R"({"label":")" + picture + R"("})");
  EXPECT_EQ(bytes.kind, platform::CommandReply::Kind::Bytes);
  EXPECT_EQ(bytes.body, *png_of(40, 30));
}

// A translucent picture (a logo copied from a browser: a clear background, a half-clear band) is the
// pin's picture to the last bit, read back from the pin and after it was closed and restored: the
// window keeps its picture premultiplied, which rounds such pixels (200 at alpha 16 comes back as 207,
// a clear pixel loses its colour). An opaque picture needs no second copy: its pixels come back exactly.
TEST_F(PinPixels, ATranslucentPictureComesBackExactlyAlsoAfterCloseAndRestore) {
  RgbaImage logo{6, 2, {}};
  for (std::uint8_t alpha : {0, 16, 128, 200, 254, 255}) logo.pixels.insert(logo.pixels.end(), {200, 90, 3, alpha});
  for (std::uint8_t alpha : {0, 1, 64, 127, 250, 255}) logo.pixels.insert(logo.pixels.end(), {17, 255, 128, alpha});
  const auto png = picture::encode_png(logo);
  ASSERT_TRUE(png);
  desktop_.clipboard->put_from_other_program({.png = std::string(png->begin(), png->end())});
  pin_from_clipboard(ctx_);
  ASSERT_TRUE(pump_until([&] { return record("pin-1").has_value(); }));

  const auto pixels_of_pin = [&](const std::string& label) -> std::optional<RgbaImage> {
    auto reply = call("pin_pixels", R"({"label":")" + label + R"("})", label);
    EXPECT_EQ(reply.kind, platform::CommandReply::Kind::Bytes) << reply.body;
    const auto decoded = decode_pin_png(reply.body);
    return decoded ? std::optional<RgbaImage>(*decoded) : std::nullopt;
  };
  EXPECT_EQ(pixels_of_pin("pin-1"), logo) << "read back from the pin";
  EXPECT_EQ(call("close_pin", R"({"label":"pin-1"})").body, "null");
  restore_last_pin(ctx_);
  ASSERT_TRUE(record("pin-2").has_value());
  EXPECT_EQ(pixels_of_pin("pin-2"), logo) << "closed and restored";
  ASSERT_TRUE(desktop_.backdrop->pixels("pin-2"));
  EXPECT_EQ(desktop_.backdrop->pixels("pin-2")->width, 6u) << "the restored window paints it";

  const std::string opaque = clipboard_picture_pin(40, 30, {10, 10});
  const auto held = record(opaque);
  ASSERT_TRUE(held);
  EXPECT_FALSE(std::get<PinPicture>(held->content).png) << "an opaque picture is kept once, by its window";
}

}  // namespace
}  // namespace tovenix::pins
