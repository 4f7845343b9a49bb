#pragma once
// Pins come from the capture overlay (its pin button) or from the clipboard (the tray item and the
// shortcut): a record is appended, its window opened, and the companions' watcher started.

#include <memory>
#include <string>

#include "base/result.h"
#include "base/rgba_image.h"
#include "pins/pin_geometry.h"
#include "pins/pins_context.h"

namespace tovenix::pins {

// The command `pin_current`: the selection with its marks onto the clipboard and into a pin over the
// place it was taken from. The reply: {"png" (Base64), "x", "y", "width", "height", "scale"}.
Result<std::string> pin_current(PinsContext& ctx);

// The tray's and shortcut's action: starts a worker that reads the clipboard and makes a pin of its
// picture or text beside the pointer. Refused while the capture overlay is open.
void pin_from_clipboard(PinsContext& ctx);

// What the clipboard worker found. Public for tests.
struct ClipboardPin {
  PinContent content;
  std::uint32_t pixel_width = 0, pixel_height = 0;  // a picture's size
  // A picture's pixels, decoded once on the way: the window paints them until its page has.
  std::shared_ptr<const RgbaImage> pixels = nullptr;
};
// Makes the pin of a clipboard content beside the placement (main thread); reports by hints.
void create_clipboard_pin(PinsContext& ctx, ClipboardPin found, const std::optional<PinPlacement>& placement);

// A pin picture's pixels from its PNG, within the sizes a pin window can show; null when it does not
// decode or is larger.
std::shared_ptr<const RgbaImage> decode_pin_png(std::string_view png);

}  // namespace tovenix::pins
