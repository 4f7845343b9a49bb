#pragma once
// Audio capture through the PulseAudio client library (PipeWire's PulseAudio server serves the same):
// system sound from the monitor of the default output, the microphone from the default input.

#include <memory>
#include <string>

#include "platform/audio_capture.h"

namespace tovenix::platform::linux {

// `server` names the sound server to use (as in PULSE_SERVER); empty: the user's default server.
std::unique_ptr<AudioCapture> make_pulse_audio_capture(std::string server = {});

}  // namespace tovenix::platform::linux
