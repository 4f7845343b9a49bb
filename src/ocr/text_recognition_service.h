#pragma once
// What the core and the other subsystems ask of text recognition. `App::ocr` holds one; this base class
// is the absent subsystem. Its commands answer "not available in this build" until its install()
// attaches their handlers; the entries other subsystems call (the capture's recognise-this-area, the
// pins' text pins) are added here, each with its absent behaviour as the body, when they are built.

namespace tovenix::ocr {

class TextRecognitionService {
 public:
  virtual ~TextRecognitionService() = default;
  virtual bool built() const { return false; }
  // Stops every recognition running now (the capture that asked for it has closed). Any thread.
  virtual void cancel_recognitions() {}
};

}  // namespace tovenix::ocr
