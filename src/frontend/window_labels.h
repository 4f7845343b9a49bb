#pragma once
// The one table of window labels. A window is either one of its kind ("capture") or one of a family
// whose labels are the stem, a hyphen and a number ("pin-3"). The access grants (capabilities.cpp),
// the host's window code and the page's view routing (generated into web/runtime/contract.gen.ts)
// all read it, so a label is spelled once. Each label also carries its window's style, from which
// every window of that label is made (`window_options`).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/webview_shell.h"

namespace tovenix::frontend {

namespace labels {
inline constexpr std::string_view kCapture = "capture";
inline constexpr std::string_view kLongEdit = "long-edit";
inline constexpr std::string_view kHint = "hint";
inline constexpr std::string_view kNotice = "notice";
inline constexpr std::string_view kCloseAll = "close-all";
inline constexpr std::string_view kSettings = "settings";
inline constexpr std::string_view kDoc = "doc";
inline constexpr std::string_view kUserGuide = "user-guide";
inline constexpr std::string_view kOnboarding = "onboarding";
// Families: the stems.
inline constexpr std::string_view kPin = "pin";
inline constexpr std::string_view kHandle = "handle";
inline constexpr std::string_view kEdge = "edge";
inline constexpr std::string_view kTips = "tips";
}  // namespace labels

// How a window's inner size is reckoned when it is made.
enum class SizeRule {
  Fixed,     // the style's own size in logical pixels
  Given,     // a size in logical pixels that the window's owner gives (a pin is its picture's size)
  Physical,  // a size in the screen's pixels that the owner gives (the capture overlay covers a monitor)
};

// Where the window sits among the others.
enum class WindowLevel { Normal, Above };

// What every window of one label has in common. Lengths are logical pixels, which the window gets at
// the scale where it opens; its page lays itself out in the same numbers.
struct WindowStyle {
  std::string_view title = "Tovenix";
  SizeRule size = SizeRule::Fixed;
  double width = 0, height = 0;          // the size, for SizeRule::Fixed
  double min_width = 0, min_height = 0;  // the least the user may make it; 0 sets no limit
  bool decorations = false;
  bool resizable = false;
  // Shows what lies behind where the page paints nothing (the page draws opaque forms when no
  // compositing manager runs).
  bool transparent = false;
  WindowLevel level = WindowLevel::Normal;
  bool skip_taskbar = false;
  bool focusable = true;
  bool shown = false;    // on the screen as soon as it is made
  bool focused = false;  // takes the focus when shown
  // The page's zoom: false follows the desktop's scale; true keeps the scale the window opened at,
  // which its owner reckoned the window's place and size in (a pin on its own monitor).
  bool page_at_opening_scale = false;
  std::string_view web_process;  // see `platform::WindowOptions::web_process`; empty is the main one
  bool page_later = false;       // see `platform::WindowOptions::page_later`
};

struct WindowLabel {
  std::string_view stem;  // the whole label of a single window, the stem of a family
  bool family = false;
  WindowStyle style;
};

std::span<const WindowLabel> window_labels();

// The table's entry for a label: its own, or its family's ("pin-3" is a "pin"); none for a label the
// table does not hold.
const WindowLabel* label_entry(std::string_view label);
// The style of a label the table holds.
const WindowStyle& style_of(std::string_view label);

// The options that make the window labelled `label` (which the table must hold) at `scale` physical
// pixels per logical pixel where it opens: its style, with the size its owner gives in the style's
// size rule (logical for SizeRule::Given, physical for SizeRule::Physical; ignored for Fixed).
struct GivenSize {
  double width = 0, height = 0;
};
platform::WindowOptions window_options(std::string_view label, double scale, std::optional<GivenSize> size = {});

// The label of one member of a family: "pin-3".
std::string family_label(std::string_view stem, std::uint64_t number);

// The access grant's pattern for an entry: the label itself, or the stem and "*" for a family.
std::string grant_pattern(const WindowLabel& entry);

}  // namespace tovenix::frontend
