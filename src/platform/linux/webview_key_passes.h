#pragma once
// A key's second pass through the toolkit, seen through to the web view it was meant for.
//
// A web view hands each key to its page first. When the page leaves the key unhandled, the view gives
// the same key to the toolkit a second time, for the window's own key handling, and marks itself to let
// that second pass go by rather than send it to the page again. The toolkit drops a key meant for a
// window that is no longer on the screen: when the page's own handling hid its window (an Escape that
// closes it), the view never sees the second pass, keeps its mark, and takes the first key of the next
// showing for it. That key never reaches the page: a window shown again lost its first Escape.
//
// The guard hands such a second pass, one the toolkit would drop, to the focused web view itself, which
// lets it go by and clears its mark. Keys from the display (first passes) are left to the toolkit.

namespace tovenix::platform::linux {

// Installs the guard; once per process, on the main thread, before the first window.
void guard_key_second_passes();

// Marks the toolkit's handling of input as it comes from the display (or is handed over later as if
// it had just come), for as long as it lives: the guard leaves those keys alone.
class FirstKeyPass {
 public:
  FirstKeyPass();
  ~FirstKeyPass();
  FirstKeyPass(const FirstKeyPass&) = delete;
  FirstKeyPass& operator=(const FirstKeyPass&) = delete;
};

}  // namespace tovenix::platform::linux
