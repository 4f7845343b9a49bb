#pragma once
// What a screen grab gives: the picture with the monitor's place and scale, the windows the selection
// can snap to, or why it failed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "capture/captured_image.h"
#include "platform/display.h"

namespace tovenix::capture {

using platform::MonitorRecord;

// Why a grab failed, as the notice reports it; the text of each reason's message key
// capture.failure.<reason>.
enum class FailureReason { AreaTooSmall, Busy, NoDisplay, FrameUnreadable, OutOfBounds, Unsupported };
std::string_view reason_key(FailureReason reason);  // "area-too-small", ...

struct PermissionFailure {};
struct AllowedFailure {};
struct ReasonFailure {
  std::string detail;
  FailureReason reason;
};
struct SecureFailure {
  std::string text;
};
struct ErrorFailure {
  std::string text;
};
using CaptureFailure = std::variant<PermissionFailure, AllowedFailure, ReasonFailure, SecureFailure, ErrorFailure>;

inline constexpr std::string_view kNoDisplayText = "No display is available.";
inline constexpr std::string_view kFrameUnreadableText = "The captured frame could not be read.";
inline constexpr std::string_view kAreaTooSmallText = "Drag a larger area.";
inline constexpr std::string_view kOutOfBoundsText = "The selection is outside the screen.";
inline constexpr std::string_view kNoFrameText = "No frame arrived from the screen.";

// A window the selection can snap to, in stage coordinates clipped to the monitor.
struct WindowTarget {
  double x = 0, y = 0, width = 0, height = 0;
  std::uint64_t handle = 0;
  std::uint32_t process_id = 0;
  bool operator==(const WindowTarget&) const = default;
};

// A window as the window list reports it: its frame in physical desktop pixels. The list has already
// left out what is never a target (hidden, minimised, our own, tool and other-desktop windows).
struct WindowCandidate {
  double left = 0, top = 0, right = 0, bottom = 0;
  std::uint64_t handle = 0;
  std::uint32_t process_id = 0;
};

struct GrabResult {
  // Shared with the grabber, which keeps the last frame it read (`ScreenGrabber`): never changed.
  std::shared_ptr<const CapturedImage> image = std::make_shared<const CapturedImage>();
  double origin_x = 0, origin_y = 0;  // the monitor's left and top divided by the scale
  double width = 0, height = 0;       // the image's size divided by the scale
  double scale = 1;
  std::vector<WindowTarget> targets;  // topmost first
  // The canvas the grab was given, when it holds the picture shaded: read in the same pass.
  std::optional<platform::ShadedCanvas> shaded;
};

}  // namespace tovenix::capture
