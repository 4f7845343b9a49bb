#pragma once
// The built-in 5x7 pixel font of step labels, and the label texts (decimal, Roman, letters), so the
// host draws badges without a font engine.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "marks/mark.h"

namespace tovenix::marks {

// Seven rows, top first; bit 4 is the leftmost column.
using Glyph = std::array<std::uint8_t, 7>;

// The glyph of a digit or a letter (small letters share their capital's); none for anything else.
std::optional<Glyph> glyph_for(char32_t c);

// Bijective base-26 letters: 1 A, 26 Z, 27 AA, 52 AZ, 703 AAA.
std::string letter_label(std::uint32_t n, bool capitals);

std::string roman_label(std::uint32_t n);

// The label of step n in a series.
std::string step_label(std::uint32_t n, StepSeries series);

}  // namespace tovenix::marks
