#pragma once
// The user-interface elements of other programs' windows, as the desktop's accessibility service
// reports them. The service only reads: it hands out one window's element and, on request, the
// children of any element it handed out. Which elements to follow is the caller's business.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/result.h"

namespace tovenix::platform {

// A rectangle in physical desktop pixels; right and bottom are exclusive. (A toolkit that lays its
// windows out at a whole-number scale may report its elements in its own, larger pixels: the backend
// turns them into physical ones.)
struct ElementBounds {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const ElementBounds&) const = default;
};

// Names an element within the tree that handed it out.
using ElementId = std::uint32_t;

// An element's properties as one request read them.
struct ElementInfo {
  ElementId id = 0;
  std::optional<ElementBounds> bounds;     // none when the element has no readable rectangle
  std::optional<std::int32_t> process_id;  // none when it cannot be read
  // A control element is one a user sees and works with (a button, a list, a text field, a frame),
  // as opposed to the layout and decoration between them, which the children lists skip.
  bool control = false;
};

// An element with its direct children, read in one request.
struct ElementNode {
  ElementInfo element;
  // The children that count (layout-only elements between them are passed through, so their
  // control descendants appear here instead); none when the children could not be read.
  std::optional<std::vector<ElementInfo>> children;
};

// Which window to open, and how long the reading may take.
struct WindowQuery {
  std::uint64_t window = 0;    // the system's window id
  std::int32_t process_id = 0;  // the process the window list says owns it
  // Where the window lies (physical pixels, possibly cut to a monitor): tells the top-level frames of
  // one process apart when the service does not know windows by their id.
  ElementBounds frame;
  // No request made through this query or its tree outlives this moment: one that has not been
  // answered by then fails.
  std::chrono::steady_clock::time_point deadline;
  // Children beyond this many need not be read; they may be left out of a node.
  std::size_t child_limit = 300;
};

// Where an element's view lies along one axis, in its scroll bar's own units.
struct ScrollPosition {
  double value = 0, minimum = 0, maximum = 0;
  // The bar's length along its axis in physical pixels: about the length of the view it scrolls.
  std::int32_t bar_length = 0;
  // Physical pixels per pixel of the application's own: its toolkit's whole-number window scale (2 for
  // a GTK 3 program at GDK_SCALE=2), in whose pixels a scrolled view's bar counts.
  double app_scale = 1;
};

// The scroll bars of one element, kept after the reading that found them (for as long as automatic
// scrolling drives them). Each call waits a short budget of its own. Used on one thread.
class ElementScroller {
 public:
  virtual ~ElementScroller() = default;
  // Whether the element has a scroll bar along the axis.
  virtual bool scrolls(bool vertical) const = 0;
  virtual Result<ScrollPosition> position(bool vertical) = 0;
  // Moves the view to `value` (the bar's units); the application clamps it to its range.
  virtual Status scroll_to(bool vertical, double value) = 0;
};

// One window's elements, for one reading. Used on one thread.
class ElementTree {
 public:
  virtual ~ElementTree() = default;

  // The window's own element with its children.
  virtual Result<ElementNode> window_element() = 0;
  // An element handed out before (a child in an earlier node) with its own children; fails when it
  // is gone or cannot be read.
  virtual Result<ElementNode> expand(ElementId id) = 0;
  // The scroll bars of an element handed out before: null when it has none; fails when they cannot
  // be read.
  virtual Result<std::unique_ptr<ElementScroller>> scroller(ElementId id) = 0;
};

class Accessibility {
 public:
  virtual ~Accessibility() = default;

  // Whether the system refuses this program even a limited look at the process (it belongs to a
  // more privileged user). False when the process is ours to look at, does not exist, or the test
  // itself fails. Any thread.
  virtual bool process_access_denied(std::int32_t process_id) = 0;

  // Finds the window's element tree. Fails when the service is not reachable, the process exposes
  // no elements, or the deadline passes. Any thread; the tree stays on the calling thread.
  virtual Result<std::unique_ptr<ElementTree>> open_window(const WindowQuery& query) = 0;
};

}  // namespace tovenix::platform
