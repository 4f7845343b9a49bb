#pragma once
// The one table of window labels. A window is either one of its kind ("capture") or one of a family
// whose labels are the stem, a hyphen and a number ("pin-3"). The access grants (capabilities.cpp),
// the host's window code and the page's view routing (generated into web/runtime/contract.gen.ts)
// all read it, so a label is spelled once.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

struct WindowLabel {
  std::string_view stem;  // the whole label of a single window, the stem of a family
  bool family = false;
};

std::span<const WindowLabel> window_labels();

// The label of one member of a family: "pin-3".
std::string family_label(std::string_view stem, std::uint64_t number);

// The access grant's pattern for an entry: the label itself, or the stem and "*" for a family.
std::string grant_pattern(const WindowLabel& entry);

}  // namespace tovenix::frontend
