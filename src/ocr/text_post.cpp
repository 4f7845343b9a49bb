/*
 * Gives recognised text the chosen layout and punctuation. postprocess_ocr_text first joins lines
 * if asked, then copies white space unchanged and passes the words between to convert_ocr_word,
 * which decides which characters to keep and converts the rest. The work is done on whole code
 * points, so neighbours can be tested by index. One QuoteStates serves the whole text, so words
 * must be converted in reading order.
 */
#include "ocr/text_post.h"

#include <vector>

#include "base/text.h"

namespace tovenix::ocr {
namespace {

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_ascii_alnum(char32_t c) { return is_ascii_digit(c) || is_ascii_letter(c); }

// Ordinary sentence marks such as the comma, full stop and quotes are absent, so "end." does not
// pass for code.
bool is_code_character(char32_t c) {
  static constexpr std::u32string_view kCode = U"()[]{}<>_/*#&+=%~^$\\|";
  return kCode.find(c) != std::u32string_view::npos;
}

bool is_url_character(char32_t c) {
  static constexpr std::u32string_view kUrl = U"-._~:/?#[]@!$&'()*+,;=%";
  return is_ascii_alnum(c) || kUrl.find(c) != std::u32string_view::npos;
}

std::u32string to_u32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (const Scalar& s : decode_utf8(text)) out.push_back(s.value);
  return out;
}

std::u32string_view trim32(std::u32string_view text) {
  while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
  return text;
}

// Whether a whole word keeps its punctuation: a number or a piece of code outside CJK text.
bool word_is_protected(std::u32string_view word) {
  // One pair of brackets around the word is not evidence of code: "(see)" is converted, while
  // "f(x)" and "(a_b)" are kept.
  std::u32string_view core = word;
  if (word.size() >= 3 && ((word.front() == U'[' && word.back() == U']') || (word.front() == U'(' && word.back() == U')'))) {
    core = word.substr(1, word.size() - 2);
  }
  bool letter = false, digit = false, wide = false, code = false;
  for (char32_t c : word) {
    letter |= is_ascii_letter(c);
    digit |= is_ascii_digit(c);
    wide |= is_cjk_wide(c);
  }
  for (char32_t c : core) code |= is_code_character(c);
  // A digit alone is enough, so "3.14," keeps its last comma too. One wide character anywhere
  // lifts the protection, and the marks are then judged one at a time.
  return !wide && (digit || (letter && code));
}

// Marks the runs of URL characters that are web or mail addresses.
void protect_url_runs(std::u32string_view word, std::vector<bool>& keep) {
  std::size_t i = 0;
  while (i < word.size()) {
    if (!is_url_character(word[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < word.size() && is_url_character(word[end])) ++end;
    const std::u32string_view run = word.substr(i, end - i);
    bool www = run.size() >= 4;
    for (std::size_t k = 0; www && k < 4; ++k) {
      char32_t c = run[k];
      if (c >= U'A' && c <= U'Z') c += 32;
      www = c == U"www."[k];
    }
    // The run is kept as a whole, including an ASCII comma or full stop at its end, since those
    // are URL characters too.
    if (run.find(U"://") != std::u32string_view::npos || run.find(U'@') != std::u32string_view::npos || www) {
      for (std::size_t k = i; k < end; ++k) keep[k] = true;
    }
    i = end;
  }
}

char32_t to_fullwidth(std::u32string_view word, std::size_t i, QuoteStates& quotes) {
  const char32_t c = word[i];
  // A mark at either end of the word has only one neighbour, so it never counts as standing
  // between two digits or letters.
  const bool inner = i > 0 && i + 1 < word.size();
  const auto neighbours = [&](bool (*test)(char32_t)) { return inner && test(word[i - 1]) && test(word[i + 1]); };
  switch (c) {
    case U'"': {
      // Straight quotes do not show their direction, so they are taken to open and close by turns.
      const char32_t out = quotes.double_opening ? U'\u201C' : U'\u201D';
      quotes.double_opening = !quotes.double_opening;
      return out;
    }
    case U'\'': {
      // An apostrophe inside a word, as in "don't", leaves the opening and closing turn untouched.
      if (neighbours(is_ascii_alnum)) return U'\u2019';
      const char32_t out = quotes.single_opening ? U'\u2018' : U'\u2019';
      quotes.single_opening = !quotes.single_opening;
      return out;
    }
    // In "共1,234" the comma stays; in "共12," it becomes full-width.
    case U',': return neighbours(is_ascii_digit) ? c : U'\uFF0C';
    case U'.': return neighbours(is_ascii_digit) ? c : U'\u3002';
    case U'<': return U'\u300A';
    case U'>': return U'\u300B';
    case U'[': return U'\u3010';
    case U']': return U'\u3011';
    default: break;
  }
  // What is left of the printable ASCII punctuation (and the brackets, colons and marks above) takes its
  // full-width form, 0xFEE0 above it.
  if (c >= 0x21 && c <= 0x7E && !is_ascii_alnum(c)) return c + 0xFEE0;
  return c;
}

}  // namespace

// Includes CJK punctuation and full-width forms as well as letters, so a line ending in "。" joins
// the next without a space.
bool is_cjk_wide(char32_t c) {
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

std::string remove_line_breaks(std::string_view text) {
  std::vector<std::u32string> paragraphs;
  std::u32string current;
  const auto finish = [&] {
    // Nothing is added for an empty paragraph, so several blank lines in a row make a single
    // break.
    if (!current.empty()) paragraphs.push_back(std::move(current));
    current.clear();
  };
  const std::u32string all = to_u32(text);
  std::size_t start = 0;
  for (;;) {
    std::size_t end = all.find(U'\n', start);
    std::u32string_view line(all.data() + start, (end == std::u32string::npos ? all.size() : end) - start);
    while (!line.empty() && line.back() == U'\r') line.remove_suffix(1);
    line = trim32(line);
    if (line.empty()) {
      finish();
    } else {
      // A space goes in only between two narrow characters: "foo" and "bar" become "foo bar",
      // while "你" and "好" become "你好".
      if (!current.empty() && !is_cjk_wide(current.back()) && !is_cjk_wide(line.front())) current.push_back(U' ');
      current.append(line);
    }
    // Tested after the line is handled, so a last line without a line break is not lost.
    if (end == std::u32string::npos) break;
    start = end + 1;
  }
  finish();
  std::string out;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i) out += "\n\n";
    for (char32_t c : paragraphs[i]) append_utf8(out, c);
  }
  return out;
}

// Empty when the character has no narrow form here; the caller then keeps it as it is.
std::optional<char32_t> fullwidth_to_ascii(char32_t c) {
  switch (c) {
    case 0x2018: case 0x2019: return U'\'';
    case 0x201C: case 0x201D: case 0x300C: case 0x300D: case 0x300E: case 0x300F: return U'"';
    case 0x3001: return U',';
    case 0x3002: return U'.';
    case 0x3008: case 0x300A: return U'<';
    case 0x3009: case 0x300B: return U'>';
    case 0x3010: return U'[';
    case 0x3011: return U']';
    default: break;
  }
  // Full-width digits and letters stay as they are: only punctuation is narrowed.
  const bool digit = c >= 0xFF10 && c <= 0xFF19;
  const bool letter = (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
  // The full-width "（", 0xFF08, less 0xFEE0 gives 0x28, "(".
  if (c >= 0xFF01 && c <= 0xFF5E && !digit && !letter) return c - 0xFEE0;
  return std::nullopt;
}

void convert_ocr_word(std::u32string_view word, core::Punctuation style, QuoteStates& quotes, std::string& out) {
  std::vector<bool> keep(word.size(), word_is_protected(word));
  // word_is_protected sets all flags alike, so the first one tells whether the whole word is
  // already kept and the search for addresses can be skipped.
  if (!keep.empty() && !keep[0]) protect_url_runs(word, keep);
  for (std::size_t i = 0; i < word.size(); ++i) {
    char32_t c = word[i];
    if (!keep[i]) {
      // Narrowing applies to a word of any length, but widening needs at least two characters: a
      // lone "-" between spaces stays ASCII.
      if (style == core::Punctuation::HalfWidth) c = fullwidth_to_ascii(c).value_or(c);
      else if (word.size() > 1) c = to_fullwidth(word, i, quotes);
    }
    append_utf8(out, c);
  }
}

std::string postprocess_ocr_text(std::string_view text, core::TextLayout layout, core::Punctuation style) {
  const std::string joined = layout == core::TextLayout::RemoveLineBreaks ? remove_line_breaks(text) : std::string(text);
  const std::u32string all = to_u32(joined);
  std::string out;
  // Room for growth: an ASCII mark takes one byte in UTF-8 and its full-width form three.
  out.reserve(joined.size() + joined.size() / 2);
  // Lives outside the loop so that a quotation opened in one word can be closed in a later one.
  QuoteStates quotes;
  std::size_t i = 0;
  while (i < all.size()) {
    if (is_white_space(all[i])) {
      append_utf8(out, all[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < all.size() && !is_white_space(all[end])) ++end;
    convert_ocr_word(std::u32string_view(all).substr(i, end - i), style, quotes, out);
    i = end;
  }
  return out;
}

}  // namespace tovenix::ocr
