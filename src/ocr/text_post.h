#pragma once
// Finishing recognised text before it is shown or copied: joining the lines of each paragraph (when
// the text layout asks for it) and turning punctuation into its half-width ASCII or full-width CJK
// form. Words that look like code, numbers, addresses or mail addresses keep their punctuation, since
// changing it would break them. Pure text work; any thread.

#include <optional>
#include <string>
#include <string_view>

#include "core/prefs.h"

namespace tovenix::ocr {

// Whether a character is laid out as a full-width CJK character (ideographs, kana, Hangul, CJK symbols
// and the half- and full-width forms); no blank goes next to one when lines are joined.
bool is_cjk_wide(char32_t c);

// Joins the lines of each paragraph: lines trimmed, joined by one blank (none next to a CJK-wide
// character), empty lines ending paragraphs, paragraphs separated by one blank line.
std::string remove_line_breaks(std::string_view text);

// The two quote states of the full-width conversion, each "opening" at the start of a text.
struct QuoteStates {
  bool double_opening = true;
  bool single_opening = true;
};

// The ASCII replacement of a full-width or CJK punctuation character, none when it has none.
std::optional<char32_t> fullwidth_to_ascii(char32_t c);

// Appends one word (a run without white space) to `out`, converted by the punctuation style.
void convert_ocr_word(std::u32string_view word, core::Punctuation style, QuoteStates& quotes, std::string& out);

// The whole processing of one text by the two text settings.
std::string postprocess_ocr_text(std::string_view text, core::TextLayout layout, core::Punctuation style);

}  // namespace tovenix::ocr
