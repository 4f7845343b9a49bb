#pragma once
// The working screen capture behind `App::capture`: one grabber and one capture host per process. The
// grabber keeps the monitor of the last grab and the region cache; the host is what every capture
// runs on.

#include "capture/capture_service.h"
#include "capture/capture_session.h"
#include "capture/screen_grabber.h"
#include "core/app.h"

namespace tovenix::capture {

class CaptureSubsystem final : public CaptureService {
 public:
  // `app.platform.display` must be there.
  explicit CaptureSubsystem(core::App& app);

  CaptureHost& host() { return host_; }
  ScreenGrabber& grabber() { return grabber_; }

  bool built() const override { return true; }
  void trigger_capture() override;
  void show_hint(std::string message) override;
  void show_notice(Notice notice) override;
  std::optional<OverlayTarget> cursor_monitor_geometry() override;
  void show_capture_window(std::optional<OverlayTarget> target, OverlayMode mode) override;
  void close_capture_for_notice() override;

 private:
  core::App& app_;
  ScreenGrabber grabber_;
  CaptureHost host_;
};

}  // namespace tovenix::capture
