/*
 * Reads a typed trim time as seconds: the text is cut at its first colon, each part must be a run
 * of digits, and the sum is clamped into the trim range.
 */
#include "record/edit/record_clock.h"

#include <algorithm>
#include <cmath>

namespace tovenix::record::edit {
namespace {

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Digits only, of any length: read as a double, so a very long run of digits gives a huge (or
// infinite) value rather than an overflow.
std::optional<double> digits_value(std::string_view part) {
  if (part.empty()) return std::nullopt;
  double value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<double> parse_record_clock(std::string_view text, double start, double end) {
  text = trim(text);
  const std::size_t colon = text.find(':');
  // Without a colon the whole text counts as seconds, so "45" gives 45, while "1 : 05" gives 1 *
  // 60 + 5 = 65.
  const std::string_view minutes_part = colon == std::string_view::npos ? "0" : trim(text.substr(0, colon));
  const std::string_view seconds_part = colon == std::string_view::npos ? text : trim(text.substr(colon + 1));
  const auto minutes = digits_value(minutes_part);
  const auto seconds = digits_value(seconds_part);
  // The limit of 60 holds for plain seconds too: "75" is refused, "1:15" gives 75. A second colon
  // stays in the seconds part and fails there as a non-digit.
  if (!minutes || !seconds || *seconds >= 60) return std::nullopt;
  const double value = *minutes * 60 + *seconds;
  if (std::isnan(start) || std::isnan(end)) return std::nullopt;
  const double clamped = std::clamp(value, std::min(start, end), std::max(start, end));
  // Still infinite only when a bound was.
  if (!std::isfinite(clamped)) return std::nullopt;
  return clamped;
}

}  // namespace tovenix::record::edit
