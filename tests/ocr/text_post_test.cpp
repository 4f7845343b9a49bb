/*
 * Runs the text finishing as a pure function: each table row gives postprocess_ocr_text an input,
 * a layout and a punctuation style, and the whole result must equal the expected text. Nothing is
 * shared between rows except the function itself, so a separate test makes two equal calls in a
 * row to show that no quote state is left over. A last test pins the edges of the character ranges
 * that is_cjk_wide counts as wide.
 */
#include <gtest/gtest.h>

#include "ocr/text_post.h"

namespace tovenix::ocr {
namespace {

using core::Punctuation;
using core::TextLayout;

// A new row needs only these four values. Many rows expect their input back unchanged, which
// matters as much as the conversions: "12:30" and "a , b" must come through the full-width style
// as they are.
struct Case {
  const char* input;
  // Auto and PreserveLines both keep " a \n\n b " exactly. RemoveLineBreaks joins single breaks,
  // with a space between Latin words and none beside Chinese, and turns a run of blank lines into
  // one "\n\n".
  TextLayout layout;
  Punctuation style;
  const char* expected;
};

// The worked examples and the edge cases of the text finishing, one row each.
const Case kCases[] = {
    {"你好,世界!", TextLayout::Auto, Punctuation::FullWidth, "你好，世界！"},
    {"价格3.5元", TextLayout::Auto, Punctuation::FullWidth, "价格3.5元"},
    {"foo_bar()", TextLayout::Auto, Punctuation::FullWidth, "foo_bar()"},
    {"3.14", TextLayout::Auto, Punctuation::FullWidth, "3.14"},
    {"see https://example.com/a?b=1,c", TextLayout::Auto, Punctuation::FullWidth, "see https://example.com/a?b=1,c"},
    {"say \"hi\" and \"bye\"", TextLayout::Auto, Punctuation::FullWidth, "say \u201Chi\u201D and \u201Cbye\u201D"},
    {"12:30", TextLayout::Auto, Punctuation::FullWidth, "12:30"},
    {"(hello)", TextLayout::Auto, Punctuation::FullWidth, "\uFF08hello\uFF09"},
    {"a , b", TextLayout::Auto, Punctuation::FullWidth, "a , b"},
    {"don't 'x'", TextLayout::Auto, Punctuation::FullWidth, "don\u2019t \u2018x\u2019"},
    {"mail:me@host.org!", TextLayout::Auto, Punctuation::FullWidth, "mail:me@host.org!"},
    {"看www.example.com", TextLayout::Auto, Punctuation::FullWidth, "看www.example.com"},
    {"看ww.x", TextLayout::Auto, Punctuation::FullWidth, "看ww\u3002x"},
    {"<a>,[b]", TextLayout::Auto, Punctuation::FullWidth, "<a>,[b]"},
    {"你<a>,[b]", TextLayout::Auto, Punctuation::FullWidth, "你\u300Aa\u300B\uFF0C\u3010b\u3011"},
    {"你好\u3000世界!!", TextLayout::Auto, Punctuation::FullWidth, "你好\u3000世界！！"},
    {"你好，世界！", TextLayout::Auto, Punctuation::HalfWidth, "你好,世界!"},
    {"《书》", TextLayout::Auto, Punctuation::HalfWidth, "<书>"},
    {"ＡＢＣ１２３", TextLayout::Auto, Punctuation::HalfWidth, "ＡＢＣ１２３"},
    {"ＡＢ！", TextLayout::Auto, Punctuation::HalfWidth, "ＡＢ!"},
    {"「引用」、【注】。", TextLayout::Auto, Punctuation::HalfWidth, "\"引用\",[注]."},
    {"，", TextLayout::Auto, Punctuation::HalfWidth, ","},
    {"Hello\nworld", TextLayout::RemoveLineBreaks, Punctuation::HalfWidth, "Hello world"},
    {"你好\n世界", TextLayout::RemoveLineBreaks, Punctuation::HalfWidth, "你好世界"},
    {"Hello\n世界", TextLayout::RemoveLineBreaks, Punctuation::HalfWidth, "Hello世界"},
    {"well-\nknown", TextLayout::RemoveLineBreaks, Punctuation::HalfWidth, "well- known"},
    {"a\n\r\n\r\n\r\nb", TextLayout::RemoveLineBreaks, Punctuation::HalfWidth, "a\n\nb"},
    {"\n\n  one \r\n two\t\n\n\n three\n\n", TextLayout::RemoveLineBreaks, Punctuation::HalfWidth, "one two\n\nthree"},
    {" a \n\n b ", TextLayout::PreserveLines, Punctuation::HalfWidth, " a \n\n b "},
    {" a \n\n b ", TextLayout::Auto, Punctuation::HalfWidth, " a \n\n b "},
    {"", TextLayout::RemoveLineBreaks, Punctuation::FullWidth, ""},
};

TEST(TextPost, FinishesTextByLayoutAndPunctuation) {
  for (const Case& c : kCases) {
    EXPECT_EQ(postprocess_ocr_text(c.input, c.layout, c.style), c.expected) << "input: " << c.input;
  }
}

// The input has an opening quote that is not closed. If the open or closed state outlived a call,
// the second call would give the closing quote U+201D.
TEST(TextPost, QuoteStatesStartOpeningOnEveryCall) {
  EXPECT_EQ(postprocess_ocr_text("\"a", TextLayout::Auto, Punctuation::FullWidth), "\u201Ca");
  EXPECT_EQ(postprocess_ocr_text("\"a", TextLayout::Auto, Punctuation::FullWidth), "\u201Ca");
}

TEST(TextPost, WideCharactersAreTheCjkBlocks) {
  // Mostly first and last characters of the ranges, such as U+AC00 and U+D7AF.
  for (char32_t c : {U'\u3000', U'\u30FF', U'\u3400', U'\u9FFF', U'\uAC00', U'\uD7AF', U'\uF900', U'\uFF00', U'\uFFEF'}) {
    EXPECT_TRUE(is_cjk_wide(c)) << std::hex << static_cast<unsigned>(c);
  }
  // Apart from the letter, these lie one step outside a range: U+2FFF is just before U+3000, and
  // U+D7B0 just after U+D7AF.
  for (char32_t c : {U'a', U'\u2FFF', U'\u3100', U'\uA000', U'\uD7B0', U'\uFFF0'}) {
    EXPECT_FALSE(is_cjk_wide(c)) << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace tovenix::ocr
