#include "frontend/window_labels.h"

#include <array>

namespace tovenix::frontend {
namespace {

using namespace labels;

constexpr std::array kWindowLabels = {
    WindowLabel{kCapture},  WindowLabel{kCloseAll},     WindowLabel{kDoc},      WindowLabel{kEdge, true},
    WindowLabel{kHandle, true}, WindowLabel{kHint},     WindowLabel{kLongEdit}, WindowLabel{kNotice},
    WindowLabel{kOnboarding},   WindowLabel{kPin, true}, WindowLabel{kSettings}, WindowLabel{kTips, true},
    WindowLabel{kUserGuide},
};

}  // namespace

std::span<const WindowLabel> window_labels() { return kWindowLabels; }

std::string family_label(std::string_view stem, std::uint64_t number) {
  return std::string(stem) + "-" + std::to_string(number);
}

std::string grant_pattern(const WindowLabel& entry) {
  return entry.family ? std::string(entry.stem) + "*" : std::string(entry.stem);
}

}  // namespace tovenix::frontend
