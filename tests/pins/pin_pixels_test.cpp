// The picture of a pin as its page fetches it (`pin_pixels`).

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tovenix::pins
