#pragma once
// The subsystems that own the program's vocabulary: each command (command_table.h) and each event the
// host emits (event_table.h) names the one whose feature it is.

#include <cstdint>

namespace tovenix::core {

enum class Subsystem : std::uint8_t {
  Capture,
  Marks,
  Pins,
  TextRecognition,
  LongCapture,
  Recording,
  RecordingEdit,
  Settings,
  Documents,
};

}  // namespace tovenix::core
