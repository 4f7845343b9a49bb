/*
 * Reduces an RGBA picture to a 256-colour palette by letting a row of neurons drift towards
 * sampled pixels. Construction does all the training: it lays out a grey ramp, runs the sampling
 * loop once, then rounds the neurons into the palette that nearest() searches. For each sample,
 * contest() picks a neuron, which moves towards the pixel and pulls its neighbours in the row
 * along. The strength and reach of these moves shrink as the loop advances, so early samples
 * spread the row out and later ones fine-tune it.
 */
#include "record/gif/neuquant.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tovenix::record {

namespace {

constexpr int kChannels = 4;
constexpr int kCycles = 100;  // learning rate and radius shrink this many times over one pass
// Stepping through the samples by a prime that does not divide their count visits them in a
// scattered order, so the network does not learn the picture row by row.
constexpr int kPrimes[] = {499, 491, 487, 503};
// From 503 pixels (2012 bytes) up, learn() honours the sampling factor and walks by a prime step;
// a smaller picture has every pixel read in order.
constexpr int kMinPictureBytes = kChannels * 503;

constexpr double kGamma = 1024.0;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = kBeta * kGamma;

constexpr int kInitialRadius = NeuQuant::kNetSize / 8;
constexpr int kRadiusBiasShift = 6;
constexpr int kRadiusBias = 1 << kRadiusBiasShift;
constexpr int kRadiusDecrease = 30;
constexpr int kAlphaBiasShift = 10;
constexpr int kInitialAlpha = 1 << kAlphaBiasShift;
constexpr int kRadBias = 1 << 8;
// The largest entry of radius_power_ is 1024 * 256 = 2^18, so dividing by this turns the table
// into move fractions of at most 1.0.
constexpr double kAlphaRadBias = static_cast<double>(1 << 18);

}  // namespace

NeuQuant::NeuQuant(std::span<const std::uint8_t> rgba, int sampling_factor) {
  for (int i = 0; i < kNetSize; ++i) {
    double grey = i * 256.0 / kNetSize;
    // The first neurons start transparent-ish so a picture with alpha still gets those shades.
    double alpha = i < 16 ? i * 16.0 : 255.0;
    network_[i] = Neuron{{grey, grey, grey, alpha}};
    frequency_[i] = 1.0 / kNetSize;
    bias_[i] = 0.0;
  }
  // The lower clamp keeps learn() from dividing by zero. With no whole pixel learn() returns at
  // once, and the palette is the starting ramp.
  learn(rgba, std::clamp(sampling_factor, 1, 30));
  build_palette();
}

int NeuQuant::contest(const double pixel[4]) {
  // The best neuron by distance wins the sample's statistics; the best by biased distance (which
  // favours rarely chosen neurons) is the one that learns, so no neuron stays unused.
  double best = 1e300, best_biased = 1e300;
  int best_index = 0, best_biased_index = 0;
  for (int i = 0; i < kNetSize; ++i) {
    const Neuron& n = network_[i];
    double distance = std::abs(n.c[0] - pixel[0]) + std::abs(n.c[1] - pixel[1]) +
                      std::abs(n.c[2] - pixel[2]) + std::abs(n.c[3] - pixel[3]);
    if (distance < best) {
      best = distance;
      best_index = i;
    }
    double biased = distance - bias_[i];
    if (biased < best_biased) {
      best_biased = biased;
      best_biased_index = i;
    }
    // Every neuron's frequency decays and its bias grows by what is left, so a neuron that keeps
    // losing looks steadily closer in the biased contest. The closest neuron then pays back a full
    // 1.0 of bias below.
    frequency_[i] -= kBeta * frequency_[i];
    bias_[i] += kBetaGamma * frequency_[i];
  }
  frequency_[best_index] += kBeta;
  bias_[best_index] -= kBetaGamma;
  return best_biased_index;
}

void NeuQuant::move_towards(int index, double amount, const double pixel[4]) {
  for (int c = 0; c < kChannels; ++c) network_[index].c[c] -= amount * (network_[index].c[c] - pixel[c]);
}

// Both bounds are exclusive, so at most radius - 1 neurons move on each side and q stays within
// the entries filled for this radius. For index 0 and radius 32, low is -1 and only neurons 1 to
// 31 move.
void NeuQuant::move_neighbours(int index, int radius, const double pixel[4]) {
  int low = std::max(index - radius, -1);
  int high = std::min(index + radius, kNetSize);
  int up = index + 1, down = index - 1, q = 0;
  while (up < high || down > low) {
    double amount = radius_power_[q++] / kAlphaRadBias;
    if (up < high) move_towards(up++, amount, pixel);
    if (down > low) move_towards(down--, amount, pixel);
  }
}

void NeuQuant::learn(std::span<const std::uint8_t> rgba, int sampling_factor) {
  const std::size_t pixel_count = rgba.size() / kChannels;
  if (pixel_count == 0) return;
  if (rgba.size() < static_cast<std::size_t>(kMinPictureBytes)) sampling_factor = 1;
  const int alpha_decrease = 30 + (sampling_factor - 1) / 3;
  const std::size_t samples = pixel_count / sampling_factor;
  // At least 1, because the loop takes i modulo delta; a picture with fewer than 100 samples
  // therefore shrinks the rate after each one.
  const std::size_t delta = std::max<std::size_t>(samples / kCycles, 1);
  std::size_t step = 1;
  if (rgba.size() >= static_cast<std::size_t>(kMinPictureBytes)) {
    step = kPrimes[3];
    for (int i = 0; i < 3; ++i) {
      if (pixel_count % kPrimes[i] != 0) {
        step = kPrimes[i];
        break;
      }
    }
  }
  int alpha = kInitialAlpha;
  int radius_biased = kInitialRadius * kRadiusBias;
  int radius = radius_biased >> kRadiusBiasShift;
  if (radius <= 1) radius = 0;
  auto set_radius_power = [&] {
    // The weight falls off with the square of the distance: at radius 32, entry 0 is alpha * 256
    // and entry 16 is alpha * 192. A radius of 0 skips the loop and with it the division.
    for (int i = 0; i < radius; ++i)
      radius_power_[i] = static_cast<double>(alpha) * ((radius * radius - i * i) * kRadBias / (radius * radius));
  };
  set_radius_power();
  std::size_t position = 0;
  for (std::size_t i = 1; i <= samples; ++i) {
    const std::uint8_t* p = rgba.data() + position * kChannels;
    double pixel[4] = {double(p[0]), double(p[1]), double(p[2]), double(p[3])};
    int winner = contest(pixel);
    move_towards(winner, static_cast<double>(alpha) / kInitialAlpha, pixel);
    if (radius > 0) move_neighbours(winner, radius, pixel);
    position = (position + step) % pixel_count;
    if (i % delta == 0) {
      // Integer steps: at sampling factor 1 alpha goes from 1024 to 990, and the biased radius
      // from 2048 to 1980, a radius of 30. The table depends on both, so it is rebuilt after they
      // change.
      alpha -= alpha / alpha_decrease;
      radius_biased -= radius_biased / kRadiusDecrease;
      radius = radius_biased >> kRadiusBiasShift;
      if (radius <= 1) radius = 0;
      set_radius_power();
    }
  }
}

void NeuQuant::build_palette() {
  auto to_byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
  for (int i = 0; i < kNetSize; ++i) {
    const Neuron& n = network_[i];
    palette_[i] = {to_byte(n.c[0]), to_byte(n.c[1]), to_byte(n.c[2]), to_byte(n.c[3])};
  }
}

// A linear scan over the palette; the strict comparison keeps the lowest index on a tie, so
// stopping at distance 0 cannot change the answer.
std::uint8_t NeuQuant::nearest(NeuQuantColour colour) const {
  int best = 1 << 30, best_index = 0;
  for (int i = 0; i < kNetSize; ++i) {
    const NeuQuantColour& p = palette_[i];
    int distance = std::abs(p.r - colour.r) + std::abs(p.g - colour.g) + std::abs(p.b - colour.b) +
                   std::abs(p.a - colour.a);
    if (distance < best) {
      best = distance;
      best_index = i;
      if (distance == 0) break;
    }
  }
  return static_cast<std::uint8_t>(best_index);
}

}  // namespace tovenix::record
