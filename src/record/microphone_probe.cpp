/*
 * Tries out the default recording device by opening it, checking its format, starting it and
 * polling packets until one carries a non-zero byte or the time runs out. Each step that fails
 * ends the attempt with a state and a readable reason, so later steps run only on a stream that
 * passed the earlier ones. The public entry point wraps this attempt and logs the unsuccessful
 * outcomes.
 */
#include "record/microphone_probe.h"

#include <algorithm>
#include <thread>

#include "core/ops_fields.h"
#include "record/audio_convert.h"
#include "record/audio_source.h"

namespace tovenix::record {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A probe pass that found no packet waits this long.
constexpr auto kProbeIdle = 5ms;

bool holds_sound(const platform::AudioPacketView& packet, const platform::AudioStreamFormat& format) {
  if (packet.bytes.empty() || packet.frames == 0 || packet.silent) return false;
  // Bytes per frame across all channels: 2 channels of 16 bits give 4, so 480 frames cover 1920
  // bytes. Taking the smaller of that and the buffer size keeps the scan inside the buffer and
  // ignores bytes past the last frame.
  const std::size_t block = std::size_t{format.channels} * (format.bits_per_sample / 8u);
  const std::size_t length = std::min(packet.bytes.size(), std::size_t{packet.frames} * block);
  return std::any_of(packet.bytes.begin(), packet.bytes.begin() + static_cast<std::ptrdiff_t>(length),
                     [](std::uint8_t b) { return b != 0; });
}

MicrophoneProbe listen_for_sound(platform::AudioCaptureStream& stream, std::chrono::milliseconds listen) {
  const auto until = Clock::now() + listen;
  bool heard = false;
  while (true) {
    // Tested before the deadline, so sound found by a read that ended after `until` still counts
    // as usable.
    if (heard) return {MicrophoneState::Usable, {}};
    if (Clock::now() >= until) return {MicrophoneState::Silent, "No audio arrived from the microphone."};
    auto read = stream.read_packet(
        [&](const platform::AudioPacketView& packet) { heard = holds_sound(packet, stream.format()); });
    if (!read) return {MicrophoneState::Failed, "Microphone stopped: " + read.error()};
    if (!*read) std::this_thread::sleep_for(kProbeIdle);
  }
}

MicrophoneProbe run_probe(platform::AudioCapture& capture, std::chrono::milliseconds listen) {
  auto opened = capture.open(platform::AudioEndpoint::Recording);
  if (!opened) {
    const MicrophoneState state =
        opened.error().step == platform::AudioOpenStep::NoDevice ? MicrophoneState::NoDevice : MicrophoneState::Failed;
    return {state, describe_audio_open_error(AudioSourceKind::Microphone, opened.error())};
  }
  // `opened` keeps owning the stream, so this reference is valid until the function returns.
  platform::AudioCaptureStream& stream = **opened;
  if (auto checked = check_audio_format(audio_source_label(AudioSourceKind::Microphone), stream.format()); !checked)
    return {MicrophoneState::Failed, checked.error()};
  if (auto started = stream.start(); !started)
    return {MicrophoneState::Failed, "Microphone could not start: " + started.error()};
  MicrophoneProbe probe = listen_for_sound(stream, listen);
  // Reached for every outcome of listening, a failed read included, because that result is
  // returned as a value.
  stream.stop();
  return probe;
}

}  // namespace

std::string_view format_microphone_state(MicrophoneState state) {
  switch (state) {
    case MicrophoneState::Usable: return "usable";
    case MicrophoneState::NoDevice: return "no-device";
    case MicrophoneState::Silent: return "silent";
    case MicrophoneState::Failed: break;
  }
  // Shared by Failed and by a value outside the enumerators.
  return "failed";
}

MicrophoneProbe probe_microphone(platform::AudioCapture& capture, std::chrono::milliseconds listen) {
  MicrophoneProbe probe = run_probe(capture, listen);
  if (probe.state != MicrophoneState::Usable)
    core::write_ops_event("microphone-state", core::OpsFields()
                                                  .flag("usable", false)
                                                  .text("detail", format_microphone_state(probe.state))
                                                  .text("reason", probe.text));
  return probe;
}

}  // namespace tovenix::record
