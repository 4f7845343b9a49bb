#pragma once
// NeuQuant: a self-organising map of 256 RGBA neurons trained on sampled pixels. It learns a palette
// that follows the picture's own colour distribution, which suits screen recordings with a few large
// flat areas and some gradients better than a fixed cube.

#include <array>
#include <cstdint>
#include <span>

namespace tovenix::record {

struct NeuQuantColour {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const NeuQuantColour&) const = default;
};

class NeuQuant {
 public:
  static constexpr int kNetSize = 256;

  // Trains on RGBA bytes (4 per pixel, a trailing partial pixel is ignored). The sampling factor
  // 1..30 trades quality for speed: the network sees about one pixel in `sampling_factor`.
  NeuQuant(std::span<const std::uint8_t> rgba, int sampling_factor);

  const std::array<NeuQuantColour, kNetSize>& palette() const { return palette_; }

  // The palette index nearest to the colour (sum of absolute channel differences; the lowest index
  // wins a tie).
  std::uint8_t nearest(NeuQuantColour colour) const;

 private:
  struct Neuron {
    double c[4];
  };
  void learn(std::span<const std::uint8_t> rgba, int sampling_factor);
  int contest(const double pixel[4]);
  void move_towards(int index, double amount, const double pixel[4]);
  void move_neighbours(int index, int radius, const double pixel[4]);
  void build_palette();

  std::array<Neuron, kNetSize> network_{};
  std::array<double, kNetSize> frequency_{};
  std::array<double, kNetSize> bias_{};
  std::array<double, kNetSize> radius_power_{};
  std::array<NeuQuantColour, kNetSize> palette_{};
};

}  // namespace tovenix::record
