/*
 * Checks that encoding and decoding undo each other on the sample byte strings, and that the
 * decoder turns down text that strays from the one padded spelling.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace tovenix {
namespace {

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string_view text;
  };
  // The last case reaches both symbols past the digits: FB FF BF splits into the six-bit values
  // 62, 63, 62, 63, giving "+/+/", and the lone 00 becomes "AA==".
  const Case cases[] = {{{}, ""},
                        {{1}, "AQ=="},
                        {{1, 2}, "AQI="},
                        {{1, 2, 3}, "AQID"},
                        {{0xFB, 0xFF, 0xBF, 0x00}, "+/+/AA=="}};
  for (const Case& c : cases) {
    EXPECT_EQ(encode_base64(std::span(c.bytes)), c.text);
    EXPECT_EQ(*decode_base64(c.text), c.bytes) << c.text;
  }
  EXPECT_EQ(encode_base64(std::string_view("\x89PNG", 4)), "iVBORw==");
}

TEST(Base64, DecodesOnlyCanonicalText) {
  // "AR==" and "AQJ=" have the right length and padding but leave non-zero bits that no byte uses:
  // R is 010001, and its last four bits must be zero.
  for (const char* bad : {"AQ", "AQI", "AR==", "AQJ=", "A===", "====", "AQ=D", "AQ\nD", "AQ-_", "AQID===="})
    EXPECT_FALSE(decode_base64(bad)) << bad;
}

}  // namespace
}  // namespace tovenix
