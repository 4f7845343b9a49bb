#pragma once
// The windows of pins: building a pin window, its edge tab and its companions, sizing and placing them
// by the geometry rule, tracking what the window manager does to a pin window, and closing them.
// Everything here runs on the main thread; `run_window_step` brings a step there from a worker.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/main_thread.h"
#include "pins/pin_geometry.h"
#include "pins/pins_context.h"
#include "platform/webview_shell.h"

namespace tovenix::pins {

// The options of a pin or companion window (its label's style) with its outer corner and inner size
// in logical pixels at `scale`.
platform::WindowOptions floating_window(std::string label, LogicalPoint corner, LogicalSize size, double scale);

// Builds the pin window for a content rectangle (logical) and shows it when asked; the frame read back
// is stored in the record and the "pin-window" line written. With a picture, the window paints it
// beneath its page for as long as it is open (pins/pin_backdrop.h), and holds the page's input back
// until the page is ready. The shell's error when it cannot be built.
Status show_pin_window(PinsContext& ctx, const std::string& label, const LogicalRect& content, bool show,
                       double scale, std::shared_ptr<const RgbaImage> picture = nullptr);

// Paints a picture pin's picture as its record's metrics now say (a text pin's window has none to
// paint); main thread.
void place_pin_picture_on_main(PinsContext& ctx, const std::string& label);
// The same from any thread, without waiting.
void place_pin_picture(PinsContext& ctx, const std::string& label);

// Sizes a pin window (band included) and keeps it inside its work area, else re-places it beside the
// placement's pointer; stamps the companion hold.
void resize_pin_window_on_main(PinsContext& ctx, const std::string& label, LogicalSize window,
                               const std::optional<PinPlacement>& placement);
// The same from any thread, waiting for the main thread.
Status resize_pin_window(PinsContext& ctx, const std::string& label, LogicalSize window,
                         const std::optional<PinPlacement>& placement);

// Builds (or reuses) and shows the edge tab window; true when it is shown.
bool open_edge_tab(PinsContext& ctx, const std::string& edge_label, const TabPlace& tab, double scale);

// Closes each pin's edge tab, tip card and handle, then the pin windows, and drops their companion
// entries. Waits for the main thread when called elsewhere; a wait error is dropped.
void close_pin_windows(PinsContext& ctx, const std::vector<std::string>& pin_labels);

// Stores the window's current geometry as the pin's frame (a moved or resized pin window).
void track_pin_window(PinsContext& ctx, const std::string& label);

// Runs a window step on the main thread and waits for it. A step that comes after its wait gave up
// does nothing (or undoes what it made when it was already under way), and a wait that gives up after
// the step finished takes the step's result: the caller and the step always agree, so no window is
// left without its record.
Status run_window_step(PinsContext& ctx, std::function<Status()> step, std::function<void()> undo);

}  // namespace tovenix::pins
