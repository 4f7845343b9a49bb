#pragma once
// Whether the default microphone can be recorded: opened, started and heard within a short window. The
// recording toolbar asks before it offers the microphone.

#include <chrono>
#include <string>
#include <string_view>

#include "platform/audio_capture.h"

namespace tovenix::record {

// PulseAudio has no per-program microphone permission, so a refusal of access is not among the states.
enum class MicrophoneState : std::uint8_t { Usable, NoDevice, Silent, Failed };
std::string_view format_microphone_state(MicrophoneState state);  // "usable", "no-device", "silent", "failed"

struct MicrophoneProbe {
  MicrophoneState state = MicrophoneState::Failed;
  std::string text;  // why it is not usable; empty when usable
};

inline constexpr std::chrono::milliseconds kMicrophoneListen{400};

// Opens the default microphone and listens for up to `listen`: usable as soon as a packet holds a
// non-zero byte. Every state but usable is written to the operations log ("microphone-state").
MicrophoneProbe probe_microphone(platform::AudioCapture& capture, std::chrono::milliseconds listen = kMicrophoneListen);

}  // namespace tovenix::record
