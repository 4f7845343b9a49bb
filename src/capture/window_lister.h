#pragma once
// The grab's view of the desktop's window list.

#include "capture/screen_grabber.h"
#include "platform/window_list.h"

namespace tovenix::capture {

// Lists the windows of `windows` (topmost first) as snap-target candidates; with no window list in
// this build the lister finds none. The list must outlive the lister.
WindowLister make_window_lister(platform::WindowList* windows);

}  // namespace tovenix::capture
