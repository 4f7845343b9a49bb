/*
 * Turns step numbers into short label texts and characters into 5x7 bitmaps, both without shared
 * state. A step label is built as decimal, Roman or letter text, and its digits and letters can
 * then be looked up one by one in two constant tables.
 */
#include "marks/glyph_font.h"

#include <algorithm>
#include <utility>

namespace tovenix::marks {
namespace {

// Each number is one row read as five bits. In the 1, the second row is 12, binary 01100, which
// lights the second and third columns.
constexpr std::array<Glyph, 10> kDigits = {{
    {14, 17, 19, 21, 25, 17, 14},  // 0
    {4, 12, 4, 4, 4, 4, 14},       // 1
    {14, 17, 1, 6, 8, 16, 31},     // 2
    {14, 17, 1, 6, 1, 17, 14},     // 3
    {2, 6, 10, 18, 31, 2, 2},      // 4
    {31, 16, 30, 1, 1, 17, 14},    // 5
    {6, 8, 16, 30, 17, 17, 14},    // 6
    {31, 1, 2, 4, 8, 8, 8},        // 7
    {14, 17, 17, 14, 17, 17, 14},  // 8
    {14, 17, 17, 15, 1, 2, 12},    // 9
}};

constexpr std::array<Glyph, 26> kLetters = {{
    {14, 17, 17, 31, 17, 17, 17},  // A
    {30, 17, 17, 30, 17, 17, 30},  // B
    {14, 17, 16, 16, 16, 17, 14},  // C
    {30, 17, 17, 17, 17, 17, 30},  // D
    {31, 16, 16, 30, 16, 16, 31},  // E
    {31, 16, 16, 30, 16, 16, 16},  // F
    {14, 17, 16, 23, 17, 17, 15},  // G
    {17, 17, 17, 31, 17, 17, 17},  // H
    {14, 4, 4, 4, 4, 4, 14},       // I
    {7, 2, 2, 2, 2, 18, 12},       // J
    {17, 18, 20, 24, 20, 18, 17},  // K
    {16, 16, 16, 16, 16, 16, 31},  // L
    {17, 27, 21, 21, 17, 17, 17},  // M
    {17, 25, 21, 19, 17, 17, 17},  // N
    {14, 17, 17, 17, 17, 17, 14},  // O
    {30, 17, 17, 30, 16, 16, 16},  // P
    {14, 17, 17, 17, 21, 18, 13},  // Q
    {30, 17, 17, 30, 20, 18, 17},  // R
    {15, 16, 16, 14, 1, 1, 30},    // S
    {31, 4, 4, 4, 4, 4, 4},        // T
    {17, 17, 17, 17, 17, 17, 14},  // U
    {17, 17, 17, 17, 17, 10, 4},   // V
    {17, 17, 17, 21, 21, 21, 10},  // W
    {17, 17, 10, 4, 10, 17, 17},   // X
    {17, 17, 10, 4, 4, 4, 4},      // Y
    {31, 1, 2, 4, 8, 16, 31},      // Z
}};

}  // namespace

// The range tests come before the subtraction, so an index cannot leave its table. Small letters
// index the capitals' table.
std::optional<Glyph> glyph_for(char32_t c) {
  if (c >= U'0' && c <= U'9') return kDigits[c - U'0'];
  if (c >= U'A' && c <= U'Z') return kLetters[c - U'A'];
  if (c >= U'a' && c <= U'z') return kLetters[c - U'a'];
  return std::nullopt;
}

std::string letter_label(std::uint32_t n, bool capitals) {
  std::string out;
  const char first = capitals ? 'A' : 'a';
  while (n > 0) {
    // Subtracting 1 first is what makes the numbering bijective, with no zero digit. For 28, d is
    // 1 (B) and n becomes 1, then d is 0 (A) and n becomes 0; reversed, that reads AB. Zero gives
    // an empty string.
    const std::uint32_t d = (n - 1) % 26;
    out.push_back(static_cast<char>(first + d));
    n = (n - 1) / 26;
  }
  std::ranges::reverse(out);
  return out;
}

// Greedy: the largest value that still fits is taken repeatedly, so the pairs must stay in
// descending order with the subtractive ones in between. 1994 becomes M, CM, XC, IV; 4000 becomes
// MMMM and 0 an empty string.
std::string roman_label(std::uint32_t n) {
  static constexpr std::pair<std::uint32_t, const char*> kPairs[] = {
      {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
      {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
  std::string out;
  for (const auto& [value, text] : kPairs)
    while (n >= value) out += text, n -= value;
  return out;
}

std::string step_label(std::uint32_t n, StepSeries series) {
  switch (series) {
    case StepSeries::roman: return roman_label(n);
    case StepSeries::upper: return letter_label(n, true);
    case StepSeries::lower: return letter_label(n, false);
    // Leaves the switch for the plain number below, which also serves a value outside the
    // enumerators.
    case StepSeries::decimal: break;
  }
  return std::to_string(n);
}

}  // namespace tovenix::marks
