#pragma once
// Terminal and code text, read one visual row per line. The engine's page layout reads columns apart,
// which screens of interface text and articles need; but in a monospace font the blanks of rows that
// share a prefix ("Line 268: ...", "Line 269: ...") or aligned comments line up from row to row, and
// the layout takes them for gaps between columns: "Line", "268:" and the rest of the row come back as
// lines of their own. Such pieces of one row are joined again here when the row's text is set in one
// character pitch, so proportional text in columns keeps its columns. Pure; any thread.

#include <optional>
#include <vector>

#include "platform/ocr_engine.h"

namespace tovenix::ocr {

// The character pitch (pixels) of words (left to right) set in a monospace font; none for other text.
// Monospace: the words of three or more Latin characters are each about a whole number of one pitch
// wide, and each word stands a whole number of cells after the one before it, with a few misread words
// allowed. Rows without three such words, and CJK text (whose characters are all one width in any
// font), are not.
std::optional<double> monospace_pitch(const std::vector<platform::OcrWordBox>& words);

// Joins the engine lines that lie in one visual row (by the rule of the reading order), side by side
// without overlapping, into one line, words left to right, when the row is monospace text; punctuation
// in the cell right after a word (a colon the engine read apart from its number) becomes part of that
// word. The joined line takes the place of the row's first line in the engine's order.
void join_monospace_rows(platform::OcrOutput& output);

}  // namespace tovenix::ocr
