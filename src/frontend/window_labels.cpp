#include "frontend/window_labels.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/panic.h"

namespace tovenix::frontend {
namespace {

using namespace labels;

// A borderless window that stays above the others and out of the taskbar: the capture overlay, the
// toasts and the pins with their companions.
constexpr WindowStyle floating(SizeRule size, double width = 0, double height = 0) {
  WindowStyle style;
  style.size = size;
  style.width = width;
  style.height = height;
  style.level = WindowLevel::Above;
  style.skip_taskbar = true;
  return style;
}

// A pin or one of its companions, laid out for the monitor it opens on. Each pin is a window-sized
// transparent page, and a web process keeps what a closed page used until it ends: in a process of
// their own, the pins' memory goes back to the system when the last of them closes.
constexpr WindowStyle pin_window(bool shown, bool focusable) {
  WindowStyle style = floating(SizeRule::Given);
  style.transparent = true;
  style.page_at_opening_scale = true;
  style.web_process = "pins";
  style.shown = shown;
  style.focusable = focusable;
  return style;
}

// A panel whose page draws its own frame, title bar and rounded corners.
constexpr WindowStyle page_framed(double width, double height, bool shown, bool focused) {
  WindowStyle style;
  style.width = width;
  style.height = height;
  style.transparent = true;
  style.shown = shown;
  style.focused = focused;
  return style;
}

constexpr WindowStyle capture_style() {
  WindowStyle style = floating(SizeRule::Physical);
  style.transparent = true;
  // Ends when the overlay is renewed: the textures a capture's page composited go with it, whatever
  // other windows are open.
  style.web_process = "capture";
  // Made without its page, which loads once the window is parked: its first layout is then one pixel
  // large, and the web process holds no surfaces of the monitor's size while the program idles. A
  // capture finds the page listening, ready to follow the user's first drag.
  style.page_later = true;
  return style;
}

constexpr WindowStyle close_all_style() {
  WindowStyle style = pin_window(false, true);
  style.size = SizeRule::Fixed;
  style.width = 380;
  style.height = 180;
  style.focused = true;
  // In the pins' web process: it is made with the first pin and closes with the last.
  return style;
}

constexpr WindowStyle hint_style() {
  WindowStyle style = floating(SizeRule::Fixed, 280, 52);
  style.transparent = true;
  return style;
}

constexpr WindowStyle notice_style() {
  WindowStyle style = floating(SizeRule::Fixed, 420, 220);
  style.shown = true;
  style.focused = true;
  return style;
}

constexpr WindowStyle long_edit_style() {
  WindowStyle style;
  style.title = "Long screenshot";
  style.size = SizeRule::Given;  // a share of the primary monitor, reckoned by long capture
  style.min_width = 480;
  style.min_height = 360;
  style.decorations = true;
  style.resizable = true;
  style.shown = true;
  style.focused = true;
  return style;
}

constexpr WindowStyle onboarding_style() {
  WindowStyle style;
  style.width = 720;
  style.height = 480;
  style.decorations = true;
  return style;
}

constexpr WindowStyle settings_style() {
  WindowStyle style = page_framed(720, 520, false, true);
  style.title = "Settings";
  return style;
}

constexpr std::array kWindowLabels = {
    WindowLabel{kCapture, false, capture_style()},
    WindowLabel{kCloseAll, false, close_all_style()},
    // Made hidden, like the settings window and the tour: their owners show them once the page has
    // something to show (core/window_reveal.h).
    WindowLabel{kDoc, false, page_framed(720, 520, false, true)},
    WindowLabel{kEdge, true, pin_window(false, false)},
    WindowLabel{kHandle, true, pin_window(true, false)},
    WindowLabel{kHint, false, hint_style()},
    WindowLabel{kLongEdit, false, long_edit_style()},
    WindowLabel{kNotice, false, notice_style()},
    WindowLabel{kOnboarding, false, onboarding_style()},
    WindowLabel{kPin, true, pin_window(false, true)},
    WindowLabel{kSettings, false, settings_style()},
    WindowLabel{kTips, true, pin_window(true, false)},
    WindowLabel{kUserGuide, false, page_framed(720, 560, false, true)},
};

std::int32_t physical_extent(double length) {
  return std::clamp<std::int32_t>(platform::physical_length(length, 1.0), 1, platform::kMaxWindowExtent);
}

}  // namespace

std::span<const WindowLabel> window_labels() { return kWindowLabels; }

const WindowLabel* label_entry(std::string_view label) {
  for (const WindowLabel& entry : kWindowLabels) {
    if (label == entry.stem) return &entry;
    if (entry.family && label.size() > entry.stem.size() + 1 && label.starts_with(entry.stem) &&
        label[entry.stem.size()] == '-') {
      return &entry;
    }
  }
  return nullptr;
}

const WindowStyle& style_of(std::string_view label) {
  const WindowLabel* entry = label_entry(label);
  if (!entry) panic("no window style for the label " + std::string(label));
  return entry->style;
}

platform::WindowOptions window_options(std::string_view label, double scale, std::optional<GivenSize> size) {
  const WindowStyle& style = style_of(label);
  const double s = std::isfinite(scale) && scale > 0 ? scale : 1.0;
  const GivenSize given = size.value_or(GivenSize{});
  // Every length in the screen's pixels: the physical rule takes the owner's numbers as they are.
  const double unit = style.size == SizeRule::Physical ? 1.0 : s;
  const GivenSize logical = style.size == SizeRule::Fixed ? GivenSize{style.width, style.height} : given;

  platform::WindowOptions options;
  options.label = std::string(label);
  options.title = std::string(style.title);
  options.width = physical_extent(logical.width * unit);
  options.height = physical_extent(logical.height * unit);
  if (style.min_width > 0) options.min_width = physical_extent(style.min_width * s);
  if (style.min_height > 0) options.min_height = physical_extent(style.min_height * s);
  options.visible = style.shown;
  options.focused = style.focused;
  options.decorations = style.decorations;
  options.resizable = style.resizable;
  options.transparent = style.transparent;
  options.keep_above = style.level == WindowLevel::Above;
  options.skip_taskbar = style.skip_taskbar;
  options.focusable = style.focusable;
  options.page_scale = style.page_at_opening_scale ? s : 0;
  options.web_process = std::string(style.web_process);
  options.page_later = style.page_later;
  return options;
}

std::string family_label(std::string_view stem, std::uint64_t number) {
  return std::string(stem) + "-" + std::to_string(number);
}

std::string grant_pattern(const WindowLabel& entry) {
  return entry.family ? std::string(entry.stem) + "*" : std::string(entry.stem);
}

}  // namespace tovenix::frontend
