#pragma once
// The nine commands the dispatcher handles itself. They run on the main thread after their arguments
// are decoded, and reach the subsystems that own their features through those subsystems' interfaces
// on `App`; while the owner is absent they answer that the command is not available in this build.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/result.h"
#include "capture/capture_service.h"
#include "core/command_args.h"
#include "core/dispatcher.h"

namespace tovenix::core {

// Attaches the nine handlers; every CommandRegistry does this when it is made.
Status add_dispatcher_commands(CommandRegistry& registry);

// ---- pins ----

// The PNG bytes of a picture pin. Errors "That pin is already closed.", "This pin is text, not a picture.".
Result<Reply> pin_pixels(CommandContext& ctx, std::string label);

inline constexpr const char* kPinClosedError = "That pin is already closed.";
inline constexpr const char* kPinIsTextError = "This pin is text, not a picture.";

// ---- capture overlay over a second screen ----

using PixelRect = DesktopRect;

struct SpanGeometry {
  PixelRect frame;           // the window rectangle W
  PixelRect capture_screen;  // the target in physical pixels T
  PixelRect capture;         // T relative to W
  std::optional<PixelRect> second;  // the second screen relative to W, while the span is active
};

// The overlay target in physical pixels: each value times the target's scale (1 when the scale is not
// a finite number above 0), rounded half away from zero and saturated into 32 bits; width and height
// at least 1.
PixelRect physical_target(const capture::OverlayTarget& target);

// The overlay's geometry over the target and, when `span` is given, a second screen. Every sum and
// difference is taken in 64 bits and saturated into 32, so no rectangle from the page can overflow.
SpanGeometry span_geometry(const capture::OverlayTarget& target, const std::optional<PixelRect>& span);

// Stretches the capture overlay over a second screen (physical: x, y, width, height), or back over its
// own monitor (none, or a width or height of 0). Error "Nothing is captured yet." without a capture.
Result<Reply> span_overlay_to_second_screen(CommandContext& ctx, std::optional<Int32x4> physical);

inline constexpr const char* kNothingCapturedError = "Nothing is captured yet.";

// ---- long capture ----

// Switches the scroll-hole pass-through on (on with a hole) or off (anything else).
Status set_long_scroll(CommandContext& ctx, bool on, std::optional<OverlayBox> hole, std::vector<OverlayBox> chrome);

// ---- settings and update ----

// Saves autoCheckUpdates and switches the automatic update checks; answers the settings view, or the
// save's message.
Result<Reply> set_auto_check_updates(CommandContext& ctx, bool enabled);

// Starts downloading the available update; answers the update panel (never an error of its own).
Result<Reply> confirm_update_download(CommandContext& ctx);

inline constexpr const char* kNoConnectionReason = "No connection.";

}  // namespace tovenix::core
