#pragma once
// The Range header of a file-protocol request, read against the file's size. One range of bytes is
// served ("bytes=first-last", "bytes=first-", "bytes=-suffix"); a header that is malformed, asks for
// several ranges, uses another unit or lies wholly outside the file is unsatisfiable (status 416).

#include <cstdint>
#include <optional>
#include <string_view>

namespace tovenix::frontend {

enum class RangeOutcome { Whole, Partial, Unsatisfiable };

struct RangeAnswer {
  RangeOutcome outcome = RangeOutcome::Whole;
  std::uint64_t first = 0;  // the first byte sent
  std::uint64_t last = 0;   // the last byte sent, inclusive
};

RangeAnswer read_range(std::optional<std::string_view> header, std::uint64_t file_size);

}  // namespace tovenix::frontend
