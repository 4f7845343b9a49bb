/*
 * Pins the hash that names a frame and the cache that keeps images under such hashes. Fixed hash
 * values come first, since the cache tests build their expected keys with hash_frame_key itself
 * and so would not notice a change in it. Those tests then insert tiny images and look straight
 * into the cache's images, recency, known_keys and protected_keys.
 */
#include "marks/frame_cache.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "marks/siphash.h"

namespace tovenix::marks {
namespace {

// Expected values come from Python 3.11, whose hash() of a bytes object is SipHash-1-3 with a zero
// key when PYTHONHASHSEED=0: an implementation independent of ours.
std::uint64_t sip(const std::vector<std::uint8_t>& bytes) {
  SipHash13 h;
  h.update(bytes);
  return h.finish();
}

std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), std::uint8_t{0});
  return v;
}

// SipHash takes its input in words of 8 bytes, so the lengths 3, 8, 15 and 16 cover a lone tail,
// one full word, a word with the longest tail, and two words.
TEST(SipHash13, MatchesAnIndependentImplementation) {
  EXPECT_EQ(sip({'a', 'b', 'c'}), 13851880170939887858ULL);
  EXPECT_EQ(sip(counting(8)), 16921169381604339434ULL);
  EXPECT_EQ(sip(counting(15)), 17514137373579004394ULL);
  EXPECT_EQ(sip(counting(16)), 9904005486622393783ULL);
}

TEST(SipHash13, GivesTheSameValueHoweverTheInputIsSplit) {
  const auto bytes = counting(15);
  SipHash13 h;
  // The pieces are bytes 0 to 2, 3 to 11 and 12 to 14. The middle one starts inside one word and
  // ends inside the next, so update must carry unfinished words between calls.
  h.update(std::span(bytes).first(3));
  h.update(std::span(bytes).subspan(3, 9));
  h.update(std::span(bytes).subspan(12));
  EXPECT_EQ(h.finish(), 17514137373579004394ULL);
}

TEST(FrameKey, CoversSizeAndContent) {
  EXPECT_EQ(hash_frame_key(1, 1, std::vector<std::uint8_t>{1, 2, 3, 4}), 14052194120571127597ULL);
  std::vector<std::uint8_t> pixels(60);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 % 256);
  EXPECT_EQ(hash_frame_key(3, 5, pixels), 17849014216079451829ULL);
  // The same bytes with width and height exchanged are other content.
  const std::vector<std::uint8_t> zeros(8, 0);
  EXPECT_EQ(hash_frame_key(2, 1, zeros), 16306981390725694480ULL);
  EXPECT_EQ(hash_frame_key(1, 2, zeros), 15447935459621002844ULL);
}

// Spreads the seed over three channels so that seeds above 255 still give distinct images: 256
// becomes {0, 1, 0, 255}, not the pixel of seed 0.
RgbaImage image_of(std::uint32_t seed) {
  RgbaImage image{1, 1, {static_cast<std::uint8_t>(seed), static_cast<std::uint8_t>(seed >> 8),
                         static_cast<std::uint8_t>(seed >> 16), 255}};
  return image;
}

std::uint64_t key_of(const RgbaImage& image) { return hash_frame_key(image.width, image.height, image.pixels); }

TEST(FrameCache, ReinsertingRefreshesInsteadOfDuplicating) {
  FrameCache cache;
  insert_into_frame_cache(cache, image_of(1));
  insert_into_frame_cache(cache, image_of(2));
  insert_into_frame_cache(cache, image_of(1));
  EXPECT_EQ(cache.images.size(), 2u);
  // The front is the oldest entry, so inserting image 1 again moved its key behind that of image
  // 2.
  EXPECT_EQ(cache.recency, (std::deque{key_of(image_of(2)), key_of(image_of(1))}));
}

TEST(FrameCache, EvictsTheOldestBeyondCapacity) {
  FrameCache cache;
  for (std::uint32_t i = 0; i < 257; ++i) insert_into_frame_cache(cache, image_of(i));
  EXPECT_EQ(cache.images.size(), 256u);
  EXPECT_FALSE(cache.images.contains(key_of(image_of(0))));
  EXPECT_TRUE(cache.images.contains(key_of(image_of(1))));
  EXPECT_TRUE(cache.images.contains(key_of(image_of(256))));
  EXPECT_EQ(cache.known_keys.size(), 257u);  // the evicted key is still known
  EXPECT_EQ(cache.recency.size(), cache.images.size());
}

TEST(FrameCache, ProtectedKeysHoldTheCacheAboveCapacityUntilReleased) {
  FrameCache cache;
  cache.capacity = 2;
  for (std::uint32_t i = 0; i < 2; ++i) insert_into_frame_cache(cache, image_of(i));
  cache.protected_keys = {key_of(image_of(0)), key_of(image_of(1))};
  insert_into_frame_cache(cache, image_of(2));
  EXPECT_EQ(cache.images.size(), 3u);

  // Only image 1 is protected now, so inserting image 3 evicts both 0 and 2. Image 1 stays
  // although it is older than 2.
  cache.protected_keys = {key_of(image_of(1))};
  insert_into_frame_cache(cache, image_of(3));
  EXPECT_EQ(cache.images.size(), 2u);
  EXPECT_TRUE(cache.images.contains(key_of(image_of(1))));
  EXPECT_TRUE(cache.images.contains(key_of(image_of(3))));
}

TEST(FrameCache, StoreChecksSizeAndKeyBeforeTouchingAnything) {
  FrameCache cache;
  const RgbaImage good{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
  const std::uint64_t key = key_of(good);
  const std::vector<std::uint8_t> short_bytes(good.pixels.begin(), good.pixels.end() - 1);
  // An empty span has the right length for a 0 x 1 frame, so comparing lengths alone would not
  // refuse it.
  EXPECT_FALSE(store_in_frame_cache(cache, key, 0, 1, {}));
  EXPECT_FALSE(store_in_frame_cache(cache, key, 2, 1, short_bytes));
  EXPECT_FALSE(store_in_frame_cache(cache, key + 1, 2, 1, good.pixels));
  EXPECT_TRUE(cache.images.empty());
  EXPECT_TRUE(cache.known_keys.empty());

  EXPECT_TRUE(store_in_frame_cache(cache, key, 2, 1, good.pixels));
  EXPECT_EQ(cache.images.at(key), good);
  EXPECT_TRUE(cache.known_keys.contains(key));
}

}  // namespace
}  // namespace tovenix::marks
