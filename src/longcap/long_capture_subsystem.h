#pragma once
// Long capture as the application holds it: the session with its own screen grabber, and the entries
// the core and the capture session call.

#include <memory>

#include "capture/capture_service.h"
#include "core/app.h"
#include "longcap/long_capture_service.h"
#include "longcap/auto_scroll.h"
#include "longcap/long_session.h"

namespace tovenix::longcap {

class LongCaptureSubsystem final : public LongCaptureService {
 public:
  explicit LongCaptureSubsystem(core::App& app);

  bool built() const override { return true; }
  void apply_scroll_pass_on_main() override;
  void clear_scroll_pass_on_main() override;
  std::optional<RgbaImage> take_picture() override;
  void reset() override;
  void wait_until_idle() override;
  bool long_edit_open() const override { return app_.data.longcap.long_edit_open.load(); }
  void close_long_edit_for_capture() override;

  LongSession& session() { return session_; }
  AutoScroll& auto_scroll() { return auto_; }

 private:
  core::App& app_;
  // Long capture reads the screen through a grabber of its own, so its region cache never competes
  // with the capture's.
  std::unique_ptr<capture::ScreenRegionReader> screen_;
  LongSession session_;
  AutoScroll auto_;
};

}  // namespace tovenix::longcap
