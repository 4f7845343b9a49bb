/*
 * Keys images by a hash of their size and pixels, so equal content is stored once. Inserting moves
 * a key to the back of the recency list, and eviction takes the first unprotected key from the
 * front. store_in_frame_cache checks size and key before it inserts.
 */
#include "marks/frame_cache.h"

#include <algorithm>
#include <array>

#include "marks/siphash.h"

namespace tovenix::marks {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> little_endian(std::uint64_t v) {
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
  return out;
}

}  // namespace

std::uint64_t hash_frame_key(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bytes) {
  SipHash13 hash;
  // Hashing the size first keeps a 2 x 8 and a 4 x 4 image with identical bytes apart.
  hash.update(little_endian<4>(width));
  hash.update(little_endian<4>(height));
  hash.update(little_endian<8>(bytes.size()));
  hash.update(bytes);
  return hash.finish();
}

void insert_into_frame_cache(FrameCache& cache, RgbaImage image) {
  const std::uint64_t key = hash_frame_key(image.width, image.height, image.pixels);
  // Eviction below leaves this set alone, so a key stays known after its image is dropped.
  cache.known_keys.insert(key);
  if (cache.images.contains(key)) {
    // Same content: refresh the key and drop the new copy.
    std::erase(cache.recency, key);
    cache.recency.push_back(key);
    return;
  }
  cache.recency.push_back(key);
  cache.images.emplace(key, std::move(image));
  while (cache.images.size() > cache.capacity) {
    const auto victim = std::ranges::find_if(cache.recency, [&](std::uint64_t k) {
      return k != key && !cache.protected_keys.contains(k);
    });
    if (victim == cache.recency.end()) break;  // everything older is in use: stay above capacity
    cache.images.erase(*victim);
    cache.recency.erase(victim);
  }
}

bool store_in_frame_cache(FrameCache& cache, std::uint64_t expected_key, std::uint32_t width,
                          std::uint32_t height, std::span<const std::uint8_t> bytes) {
  // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32.
  if (width == 0 || height == 0 || bytes.size() != std::uint64_t{width} * height * 4) return false;
  RgbaImage image{width, height, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
  if (hash_frame_key(width, height, image.pixels) != expected_key) return false;
  insert_into_frame_cache(cache, std::move(image));
  return true;
}

}  // namespace tovenix::marks
