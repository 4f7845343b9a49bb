#pragma once
// A content-keyed cache of RGBA images for the recording compositor, which folds annotation scenes
// into frames many times a second and so recognises rasters it has already decoded or rendered.
// Bounded: after each insert the least recently inserted images are evicted down to the capacity,
// sparing the keys the owner marks as in use. Used from the compositor's thread only.

#include <cstdint>
#include <deque>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "marks/rgba_image.h"

namespace tovenix::marks {

// SipHash-1-3 with a zero key over: width (4 bytes little-endian), height (4 bytes LE), the byte
// count (8 bytes LE), the pixel bytes. Stable across calls and runs.
std::uint64_t hash_frame_key(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> bytes);

struct FrameCache {
  std::deque<std::uint64_t> recency;  // each key of images exactly once, oldest first
  std::unordered_map<std::uint64_t, RgbaImage> images;
  std::unordered_set<std::uint64_t> protected_keys;  // the owner replaces this set; never evicted
  std::unordered_set<std::uint64_t> known_keys;      // every key ever inserted
  std::size_t capacity = 256;
};

// Takes the image. Content already held only moves its key to the back of the recency ring.
void insert_into_frame_cache(FrameCache& cache, RgbaImage image);

// Copies and inserts the bytes when they are a valid image whose key is the expected one; false,
// with nothing stored or noted, otherwise.
bool store_in_frame_cache(FrameCache& cache, std::uint64_t expected_key, std::uint32_t width,
                          std::uint32_t height, std::span<const std::uint8_t> bytes);

}  // namespace tovenix::marks
