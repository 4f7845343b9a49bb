#pragma once
// SipHash-1-3 (one compression round, three finalisation rounds) with a 128-bit key.

#include <cstdint>
#include <span>

namespace tovenix::marks {

class SipHash13 {
 public:
  SipHash13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);
  void update(std::span<const std::uint8_t> bytes);
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t m);
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;  // bytes not yet making a whole word, little-endian
  std::size_t tail_len_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace tovenix::marks
