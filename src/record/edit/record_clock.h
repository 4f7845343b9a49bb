#pragma once
// The trim bar's typed times: "m:ss", "mm : ss" or plain seconds, turned into seconds inside the trim
// range.

#include <optional>
#include <string_view>

namespace tovenix::record::edit {

// Seconds clamped into [min(start, end), max(start, end)]; none for a text that is not a time (a sign,
// a decimal point, a seconds part of 60 or more, an empty part).
std::optional<double> parse_record_clock(std::string_view text, double start, double end);

}  // namespace tovenix::record::edit
