/*
 * Converts bytes to base64 text and back. Encoding packs three bytes into a 24-bit number and
 * emits it as four 6-bit alphabet digits; decoding reverses that, refusing any text the encoder
 * could not have produced. The decoder's lookup table is built at compile time from the encoder's
 * alphabet, so the two directions cannot drift apart.
 */
#include "base/base64.h"

#include <array>

namespace tovenix {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_table() {
  std::array<std::int8_t, 256> table{};
  // -1 marks bytes outside the alphabet, '=' included, so padding in the wrong place fails the
  // digit lookup.
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kTable = make_table();

}  // namespace

std::string encode_base64(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits: the single byte 0x4D gives digits 19 and 16, so "TQ==".
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string encode_base64(std::string_view bytes) {
  return encode_base64(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // Non-empty text has at least four characters here, so size() - 2 stays in range.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t groups = text.size() / 4;
  std::vector<std::uint8_t> out;
  out.resize(groups * 3 - padding);  // sized once, up front
  std::size_t o = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    const bool last = g + 1 == groups;
    const std::size_t digits = last ? 4 - padding : 4;
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const auto c = static_cast<unsigned char>(text[g * 4 + i]);
      std::int32_t v = 0;
      if (i < digits) {
        v = kTable[c];
        if (v < 0) return std::nullopt;
      }
      // Padding shifts in zeros, which keeps the decoded bytes at bits 16, 8 and 0 in a short
      // group too.
      bits = (bits << 6) | static_cast<std::uint32_t>(v);
    }
    if (digits == 4) {
      out[o++] = static_cast<std::uint8_t>(bits >> 16);
      out[o++] = static_cast<std::uint8_t>(bits >> 8);
      out[o++] = static_cast<std::uint8_t>(bits);
    } else if (digits == 3) {
      // "TWE=" passes, but "TWF=" leaves 0x40 here and is refused.
      if (bits & 0xFF) return std::nullopt;  // stray bits under the padding
      out[o++] = static_cast<std::uint8_t>(bits >> 16);
      out[o++] = static_cast<std::uint8_t>(bits >> 8);
    } else {
      if (bits & 0xFFFF) return std::nullopt;
      out[o++] = static_cast<std::uint8_t>(bits >> 16);
    }
  }
  return out;
}

}  // namespace tovenix
