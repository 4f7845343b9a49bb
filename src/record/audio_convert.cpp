/*
 * Decodes interleaved device frames to floats, mixes each down to a left and right value with one
 * pair of gains per channel, and resamples the result while writing it out. Sound and silence both
 * end in push_frame, which holds the resampling position and the previous frame between calls, so
 * a stream cut into packets converts as if it were one piece. That state makes a converter belong
 * to a single stream, with its packets given in order. The format has to pass check_audio_format
 * first, since the decoding and the resampling step rely on its limits.
 */
#include "record/audio_convert.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

namespace tovenix::record {
namespace {

// One over the square root of two: a channel sent to both sides at this gain keeps its power, as
// 0.5 + 0.5 = 1.
constexpr float kRoot = 0.70710677f;

// Gains of the speaker named by each WAVE mask bit; bits past the table, and channels without a
// position, go half to each side.
constexpr std::array<DownmixGains, 11> kSpeakerGains = {{
    {1.0f, 0.0f},    // front left
    {0.0f, 1.0f},    // front right
    {kRoot, kRoot},  // front centre
    {0.5f, 0.5f},    // low frequency
    {kRoot, 0.0f},   // back left
    {0.0f, kRoot},   // back right
    {kRoot, 0.0f},   // front left of centre
    {0.0f, kRoot},   // front right of centre
    {0.5f, 0.5f},    // back centre
    {kRoot, 0.0f},   // side left
    {0.0f, kRoot},   // side right
}};
constexpr DownmixGains kUnplaced{0.5f, 0.5f};

// Whole columns that would add up to more than full scale are scaled down so a channel at full scale
// everywhere cannot clip.
void normalise_columns(std::vector<DownmixGains>& matrix) {
  // Both sums are complete before any gain is divided. For mask 0x3F the left column is 1 + 0.707
  // + 0.5 + 0.707 = 2.914, so front left drops from 1 to about 0.343. A column of at most 1 is
  // left alone.
  float left = 0, right = 0;
  for (const DownmixGains& g : matrix) {
    left += g.left;
    right += g.right;
  }
  for (DownmixGains& g : matrix) {
    if (left > 1.0f) g.left /= left;
    if (right > 1.0f) g.right /= right;
  }
}

std::int16_t to_pcm16(float value) {
  const double scaled = std::round(static_cast<double>(std::clamp(value, -1.0f, 1.0f)) * 32767.0);
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

}  // namespace

std::vector<DownmixGains> build_downmix_matrix(std::uint16_t channels, std::uint32_t channel_mask) {
  // One or two channels ignore the mask: mono goes to both sides in full, stereo passes straight
  // through.
  if (channels == 1) return {{1.0f, 1.0f}};
  if (channels == 2) return {{1.0f, 0.0f}, {0.0f, 1.0f}};
  std::vector<DownmixGains> matrix;
  matrix.reserve(channels);
  // Channels take the set bits from the lowest up, the order in which WAVE interleaves them. With
  // mask 0xB the third channel gets bit 3, low frequency. Channels left over once the bits run out
  // are unplaced, and surplus bits are ignored.
  std::uint32_t mask = channel_mask;
  for (std::uint16_t c = 0; c < channels; ++c) {
    if (mask == 0) {
      matrix.push_back(kUnplaced);
      continue;
    }
    const int bit = std::countr_zero(mask);
    mask &= mask - 1;
    matrix.push_back(bit < static_cast<int>(kSpeakerGains.size()) ? kSpeakerGains[bit] : kUnplaced);
  }
  normalise_columns(matrix);
  return matrix;
}

Status check_audio_format(std::string_view label, const platform::AudioStreamFormat& format) {
  // A zero rate would make step_ 0, and the loops in push_frame would then never end.
  if (format.channels == 0 || format.sample_rate == 0)
    return fail(std::string(label) + " reported an empty device format.");
  // read_sample takes every integer format that is not 16-bit as 32-bit, so other sizes have to
  // stop here.
  const bool readable = format.is_float ? format.bits_per_sample == 32
                                        : (format.bits_per_sample == 16 || format.bits_per_sample == 32);
  if (!readable)
    return fail(std::string(label) + " uses an unsupported sample size (" + std::to_string(format.bits_per_sample) +
                "-bit, float=" + (format.is_float ? "true" : "false") + ").");
  return {};
}

// block_ is the size of one interleaved frame in bytes, 4 for 16-bit stereo. step_ is how many
// input frames one output frame advances: 0.91875 from 44,100 Hz, 2 from 96,000 Hz.
AudioConverter::AudioConverter(const platform::AudioStreamFormat& format)
    : format_(format),
      matrix_(build_downmix_matrix(format.channels, format.channel_mask)),
      block_(std::size_t{format.channels} * (format.bits_per_sample / 8u)),
      step_(static_cast<double>(format.sample_rate) / kRecordingSampleRate) {}

// Values are put together byte by byte, so `p` needs no alignment. Integers pass through their
// signed type to regain the sign: the 16-bit bytes 00 80 are -32768 and give -1.0.
float AudioConverter::read_sample(const std::uint8_t* p) const {
  if (format_.is_float) {
    std::uint32_t bits = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                         std::uint32_t{p[3]} << 24;
    return std::bit_cast<float>(bits);
  }
  if (format_.bits_per_sample == 16)
    return static_cast<float>(static_cast<std::int16_t>(std::uint16_t{p[0]} | std::uint16_t{p[1]} << 8)) *
           (1.0f / 32768.0f);
  const auto v = static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                           std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
  return static_cast<float>(static_cast<double>(v) * (1.0 / 2147483648.0));
}

void AudioConverter::convert(std::span<const std::uint8_t> bytes, std::uint32_t frames,
                             std::vector<std::uint8_t>& out) {
  if (block_ == 0) return;
  // The smaller of the claimed and the present frames, so nothing past the span is read. Ten bytes
  // of 4-byte frames give 2 frames; the 2 bytes left are dropped, not kept for the next call.
  const std::size_t handled = std::min<std::size_t>(frames, bytes.size() / block_);
  const std::size_t sample_bytes = format_.bits_per_sample / 8u;
  for (std::size_t f = 0; f < handled; ++f) {
    const std::uint8_t* frame = bytes.data() + f * block_;
    float left = 0, right = 0;
    for (std::size_t c = 0; c < matrix_.size(); ++c) {
      const float s = read_sample(frame + c * sample_bytes);
      left += s * matrix_[c].left;
      right += s * matrix_[c].right;
    }
    push_frame(left, right, out);
  }
}

// Going through push_frame keeps the position moving and lets the sound run down to zero from its
// last sample.
void AudioConverter::convert_silence(std::uint32_t frames, std::vector<std::uint8_t>& out) {
  for (std::uint32_t f = 0; f < frames; ++f) push_frame(0.0f, 0.0f, out);
}

// Linear interpolation between the previous and the current input frame at every output position that
// falls up to the current frame; positions count input frames.
void AudioConverter::push_frame(float left, float right, std::vector<std::uint8_t>& out) {
  auto emit = [&out](float l, float r) {
    for (float v : {l, r}) {
      const auto bits = static_cast<std::uint16_t>(to_pcm16(v));
      out.push_back(static_cast<std::uint8_t>(bits & 0xff));
      out.push_back(static_cast<std::uint8_t>(bits >> 8));
    }
  };
  // The first frame has nothing before it to interpolate from. Position 0 falls exactly on it, so
  // it is written once and position_ moves on to step_.
  if (!primed_) {
    previous_left_ = left;
    previous_right_ = right;
    primed_ = true;
    while (position_ <= 0.0) {
      emit(left, right);
      position_ += step_;
    }
    return;
  }
  // Index of the current input frame, the first being 0; the previous frame sits at n - 1. From
  // 44,100 Hz the second frame emits at 0.91875, and the third at 1.8375 with t = 0.8375. From
  // 96,000 Hz the second emits nothing and the third is written as it is.
  const double n = static_cast<double>(counter_ + 1);
  while (position_ <= n) {
    const auto t = static_cast<float>(std::clamp(position_ - (n - 1.0), 0.0, 1.0));
    emit(previous_left_ + (left - previous_left_) * t, previous_right_ + (right - previous_right_) * t);
    position_ += step_;
  }
  // Done even when nothing was emitted, since the next frame interpolates from this one.
  previous_left_ = left;
  previous_right_ = right;
  counter_ += 1;
}

}  // namespace tovenix::record
