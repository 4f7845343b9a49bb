#pragma once
// The labels of pin windows and their companions: "pin-N", "edge-N", "handle-N", "tips-N" and the
// confirmation window "close-all". A label that comes from a page is read by its number, so a label of
// another window ("capture", "settings") or a malformed one never names a pin window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovenix::pins {

enum class PinWindowKind { Pin, Edge, Handle, Tips };

inline constexpr std::string_view kCloseAllLabel = "close-all";

// "pin-", "edge-", "handle-" or "tips-".
std::string_view label_prefix(PinWindowKind kind);

// The number of a label of the given kind: the prefix followed by a decimal number without leading
// zeros, at least 1 and within 64 bits (^prefix[1-9][0-9]*$); none for anything else.
std::optional<std::uint64_t> label_number(std::string_view label, PinWindowKind kind);

std::string make_label(PinWindowKind kind, std::uint64_t number);

// The label of a pin's companion (or of the pin itself) from a label of another kind; none when the
// given label is not a well-formed label of that kind.
std::optional<std::string> relabel(std::string_view label, PinWindowKind from, PinWindowKind to);

}  // namespace tovenix::pins
