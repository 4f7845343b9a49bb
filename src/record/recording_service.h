#pragma once
// What the core and the other subsystems ask of the recording engine. `App::record` holds one; this
// base class is the absent engine, and the engine's install() puts its own in its place. To add an
// entry: a virtual here whose body is the absent behaviour, an override in the engine.

#include <cstdint>
#include <optional>

namespace tovenix::record {

class RecordingService {
 public:
  virtual ~RecordingService() = default;
  virtual bool built() const { return false; }

  // Opens the desktop's microphone settings; the outcome is not looked at. Without the engine there is
  // nothing to open.
  virtual void open_microphone_settings() {}

  // Whether a recording is running, or has finished and is neither saved, copied nor discarded: the
  // update installer, which ends the program, waits for it. Without the engine there is none.
  virtual bool holds_unsaved_recording() const { return false; }

  // The number of the running recording; none while none runs (and always without the engine).
  virtual std::optional<std::uint64_t> running_recording_number() const { return std::nullopt; }

  // The capture overlay's close clean-up and the tear-down after a failed render give up the recording
  // of that number (stopping it and deleting its file). With no number, or without the engine, there is
  // nothing to give up.
  virtual void release_recording(std::optional<std::uint64_t>) {}

  // At start-up, once the settings are read: a recording that a killed run left in the temporary folder
  // is moved to where the user keeps recordings (in the background). Without the engine there is none.
  virtual void keep_leftover_recording() {}

  // Clicks no longer pass through the capture's overlay round the recorded area, and the
  // pass-through's poll ends: the capture takes its overlay back as it begins or ends. Any thread.
  virtual void end_pass_through() {}
};

}  // namespace tovenix::record
