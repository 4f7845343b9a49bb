#pragma once
// Turns a device's samples into the recording's PCM form: any channel layout down-mixed to left and
// right, any rate linearly resampled to 48,000 Hz, written as signed 16-bit little-endian pairs.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/audio_capture.h"

namespace tovenix::record {

inline constexpr std::uint32_t kRecordingSampleRate = 48000;

struct DownmixGains {
  float left = 0;
  float right = 0;
  bool operator==(const DownmixGains&) const = default;
};

// One (left, right) pair per input channel, from the channel count and the WAVE channel mask.
std::vector<DownmixGains> build_downmix_matrix(std::uint16_t channels, std::uint32_t channel_mask);

// Refuses a format the converter cannot read: "{label} reported an empty device format." or
// "{label} uses an unsupported sample size ({bits}-bit, float={true|false})."
Status check_audio_format(std::string_view label, const platform::AudioStreamFormat& format);

// One source's conversion state; a retake starts a fresh one so the new take does not continue the
// interpolation of the old.
class AudioConverter {
 public:
  // `format` must have passed check_audio_format.
  explicit AudioConverter(const platform::AudioStreamFormat& format);

  // Converts up to `frames` frames of `bytes` (only whole frames present are read), appending to `out`.
  void convert(std::span<const std::uint8_t> bytes, std::uint32_t frames, std::vector<std::uint8_t>& out);
  // Converts `frames` frames of silence: time moves on exactly as for sound.
  void convert_silence(std::uint32_t frames, std::vector<std::uint8_t>& out);

 private:
  float read_sample(const std::uint8_t* p) const;
  void push_frame(float left, float right, std::vector<std::uint8_t>& out);

  platform::AudioStreamFormat format_;
  std::vector<DownmixGains> matrix_;
  std::size_t block_ = 0;
  double step_ = 1;
  double position_ = 0;
  std::uint64_t counter_ = 0;
  float previous_left_ = 0;
  float previous_right_ = 0;
  bool primed_ = false;
};

}  // namespace tovenix::record
