/*
 * Turns an optional Range header and a file size into the first and last byte to send, both
 * inclusive. The header is checked for its unit, then for a single range, then read as a suffix or
 * as a start with an optional end; a failed step gives the one unsatisfiable answer.
 */
#include "frontend/byte_range.h"

#include <charconv>

#include "base/text.h"

namespace tovenix::frontend {
namespace {

constexpr RangeAnswer kUnsatisfiable{RangeOutcome::Unsatisfiable, 0, 0};

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Only decimal digits, and a value that fits.
std::optional<std::uint64_t> read_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  // A value too large for 64 bits comes back as an error here, so it is refused rather than
  // wrapped.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

RangeAnswer read_range(std::optional<std::string_view> header, std::uint64_t file_size) {
  // An empty file answers 0 to 0, just as a one-byte file does, so the caller needs the size to
  // tell them apart.
  if (!header) return {RangeOutcome::Whole, 0, file_size == 0 ? 0 : file_size - 1};
  std::string_view text = trim_blanks(*header);
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || ascii_lower(trim_blanks(text.substr(0, equals))) != "bytes") {
    return kUnsatisfiable;
  }
  const std::string_view spec = trim_blanks(text.substr(equals + 1));
  const std::size_t dash = spec.find('-');
  // Refusing an empty file here keeps file_size - 1 from wrapping further down.
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos || file_size == 0) {
    return kUnsatisfiable;
  }
  const std::string_view head = spec.substr(0, dash);
  const std::string_view tail = spec.substr(dash + 1);
  if (head.empty()) {  // the last `suffix` bytes
    const auto suffix = read_number(tail);
    if (!suffix || *suffix == 0) return kUnsatisfiable;
    // For 1000 bytes, "bytes=-200" gives 800 to 999, and "bytes=-5000" is cut to the whole file, 0
    // to 999.
    const std::uint64_t count = *suffix < file_size ? *suffix : file_size;
    return {RangeOutcome::Partial, file_size - count, file_size - 1};
  }
  const auto first = read_number(head);
  if (!first || *first >= file_size) return kUnsatisfiable;
  std::uint64_t last = file_size - 1;
  if (!tail.empty()) {
    const auto asked = read_number(tail);
    if (!asked || *asked < *first) return kUnsatisfiable;
    // An end past the file is cut, not refused: "bytes=900-5000" of 1000 bytes gives 900 to 999.
    if (*asked < last) last = *asked;
  }
  return {RangeOutcome::Partial, *first, last};
}

}  // namespace tovenix::frontend
