#include "record/gif/lzw.h"

#include <vector>

namespace tovenix::record {

namespace {

constexpr int kMaxCodeBits = 12;
constexpr unsigned kTableSize = 1u << kMaxCodeBits;
constexpr std::uint16_t kNoCode = 0xFFFF;

// Packs codes of varying width, lowest bit first, as GIF requires.
class CodeWriter {
 public:
  explicit CodeWriter(std::string& out) : out_(out) {}
  void put(unsigned code, int bits) {
    buffer_ |= std::uint32_t{code} << filled_;
    filled_ += bits;
    while (filled_ >= 8) {
      out_.push_back(static_cast<char>(buffer_ & 0xFF));
      buffer_ >>= 8;
      filled_ -= 8;
    }
  }
  void flush() {
    if (filled_ > 0) out_.push_back(static_cast<char>(buffer_ & 0xFF));
    buffer_ = 0;
    filled_ = 0;
  }

 private:
  std::string& out_;
  std::uint32_t buffer_ = 0;
  int filled_ = 0;
};

// The string table: code of (prefix code, next index). A flat table is fast to probe; on a clear only
// the slots that were filled are reset, so clears stay cheap.
class StringTable {
 public:
  StringTable() : slots_(std::size_t{kTableSize} * 256, kNoCode) { used_.reserve(kTableSize); }
  std::uint16_t find(unsigned prefix, std::uint8_t next) const { return slots_[prefix * 256 + next]; }
  void add(unsigned prefix, std::uint8_t next, unsigned code) {
    std::size_t slot = prefix * 256 + next;
    slots_[slot] = static_cast<std::uint16_t>(code);
    used_.push_back(static_cast<std::uint32_t>(slot));
  }
  void clear() {
    for (auto slot : used_) slots_[slot] = kNoCode;
    used_.clear();
  }

 private:
  std::vector<std::uint16_t> slots_;
  std::vector<std::uint32_t> used_;
};

}  // namespace

int lzw_min_code_size(std::span<const std::uint8_t> indices) {
  std::uint8_t largest = 0;
  for (auto index : indices) {
    if (index >= 128) return 8;
    if (index > largest) largest = index;
  }
  int bits = 2;
  while ((1u << bits) <= largest) ++bits;
  return bits;
}

std::string lzw_encode(std::span<const std::uint8_t> indices, int min_code_size) {
  const unsigned clear_code = 1u << min_code_size;
  const unsigned end_code = clear_code + 1;
  std::string out;
  CodeWriter writer(out);
  StringTable table;
  int code_bits = min_code_size + 1;
  unsigned next_code = end_code + 1;
  writer.put(clear_code, code_bits);
  if (indices.empty()) {
    writer.put(end_code, code_bits);
    writer.flush();
    return out;
  }
  unsigned current = indices[0];
  for (std::size_t i = 1; i < indices.size(); ++i) {
    std::uint8_t index = indices[i];
    std::uint16_t found = table.find(current, index);
    if (found != kNoCode) {
      current = found;
      continue;
    }
    writer.put(current, code_bits);
    table.add(current, index, next_code++);
    // The decoder learns each code one step later than we do, so it widens its codes only once the
    // code just added no longer fits: widening at next_code == 2^bits would be one code too early.
    if (next_code > (1u << code_bits) && code_bits < kMaxCodeBits) ++code_bits;
    if (next_code == kTableSize) {
      writer.put(clear_code, code_bits);
      table.clear();
      code_bits = min_code_size + 1;
      next_code = end_code + 1;
    }
    current = index;
  }
  writer.put(current, code_bits);
  // Reading that last code the decoder still counts one more table slot, which may widen its codes
  // for the end code.
  if (next_code + 1 > (1u << code_bits) && code_bits < kMaxCodeBits) ++code_bits;
  writer.put(end_code, code_bits);
  writer.flush();
  return out;
}

void append_sub_blocks(std::string& out, std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t length = bytes.size() < 255 ? bytes.size() : 255;
    out.push_back(static_cast<char>(length));
    out.append(bytes.substr(0, length));
    bytes.remove_prefix(length);
  }
  out.push_back('\0');
}

}  // namespace tovenix::record
