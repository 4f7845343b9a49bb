#pragma once
// Counts of the costly picture work done in this process since it started: drawing marks onto a
// picture, and each kind of encoding. A capture's copy is meant to cost one drawing and one encoding,
// and a bitmap only when a program asks for one; the tests read these counts around a flow to hold it
// to that. Relaxed atomic increments: the counting costs nothing next to the work it counts.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tovenix {

enum class PictureWork : std::size_t { Render, Png, Jpeg, Webp, Bmp };
inline constexpr std::size_t kPictureWorkKinds = 5;

namespace detail {
inline std::array<std::atomic<std::uint64_t>, kPictureWorkKinds> picture_work_counts{};
}  // namespace detail

inline void count_picture_work(PictureWork work) {
  detail::picture_work_counts[static_cast<std::size_t>(work)].fetch_add(1, std::memory_order_relaxed);
}

inline std::uint64_t picture_work_done(PictureWork work) {
  return detail::picture_work_counts[static_cast<std::size_t>(work)].load(std::memory_order_relaxed);
}

}  // namespace tovenix
