/*
 * Adapts the platform's window list to the form a grab takes, keeping the order in which the
 * windows come.
 */
#include "capture/window_lister.h"

namespace tovenix::capture {

// The list is read anew at each call of the lister, not when the lister is made; only the pointer
// is kept.
WindowLister make_window_lister(platform::WindowList* windows) {
  return [windows]() -> std::vector<WindowCandidate> {
    std::vector<WindowCandidate> candidates;
    if (!windows) return candidates;
    for (const platform::DesktopWindow& w : windows->list_windows()) {
      candidates.push_back(WindowCandidate{static_cast<double>(w.left), static_cast<double>(w.top),
                                           static_cast<double>(w.right), static_cast<double>(w.bottom), w.handle,
                                           w.process_id});
    }
    return candidates;
  };
}

}  // namespace tovenix::capture
