#pragma once
// The recording engine's and the recording editor's parts of the managed state; their fields arrive
// with the subsystems.

namespace tovenix::record {

struct RecordingState {};
struct RecordingEditState {};

}  // namespace tovenix::record
