/*
 * Builds and parses window labels from one set of prefixes, so label_number reads back what
 * make_label wrote for numbers from 1 up, and relabel changes the kind by carrying the number
 * across.
 */
#include "pins/pin_labels.h"

#include <limits>

namespace tovenix::pins {

std::string_view label_prefix(PinWindowKind kind) {
  switch (kind) {
    case PinWindowKind::Pin: return "pin-";
    case PinWindowKind::Edge: return "edge-";
    case PinWindowKind::Handle: return "handle-";
    case PinWindowKind::Tips: return "tips-";
  }
  return "pin-";
}

std::optional<std::uint64_t> label_number(std::string_view label, PinWindowKind kind) {
  const std::string_view prefix = label_prefix(kind);
  if (!label.starts_with(prefix)) return std::nullopt;
  const std::string_view digits = label.substr(prefix.size());
  if (digits.empty() || digits.front() < '1' || digits.front() > '9') return std::nullopt;
  std::uint64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because unsigned overflow would wrap silently to another pin's
    // number. After 1844674407370955161, a digit 5 still fits and a 6 is refused.
    if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  return number;
}

std::string make_label(PinWindowKind kind, std::uint64_t number) {
  return std::string(label_prefix(kind)) + std::to_string(number);
}

std::optional<std::string> relabel(std::string_view label, PinWindowKind from, PinWindowKind to) {
  const auto number = label_number(label, from);
  if (!number) return std::nullopt;
  return make_label(to, *number);
}

}  // namespace tovenix::pins
