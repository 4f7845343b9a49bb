#pragma once
// What the core and the other subsystems ask of the recording timeline, editing and export.
// `App::record_edit` holds one; this base class is the absent subsystem. Its commands answer "not
// available in this build" until its install() attaches their handlers; entries that others call are
// added here, each with its absent behaviour as the body, when they are built.

namespace tovenix::record {

class RecordingEditService {
 public:
  virtual ~RecordingEditService() = default;
  virtual bool built() const { return false; }
};

}  // namespace tovenix::record
