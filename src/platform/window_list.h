#pragma once
// The desktop's top-level windows as the window manager stacks them: what a selection can snap to.

#include <cstdint>
#include <vector>

namespace tovenix::platform {

// One window's frame (decorations included) in physical desktop pixels; right and bottom are
// exclusive.
struct DesktopWindow {
  std::uint64_t handle = 0;       // the system's window id
  std::uint32_t process_id = 0;   // 0 when the window does not say
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const DesktopWindow&) const = default;
};

class WindowList {
 public:
  virtual ~WindowList() = default;

  // The windows a user sees on the current desktop, topmost first. Left out: windows that are not
  // mapped, minimised or hidden, on another desktop, of a kind that is never a target (docks,
  // desktops, menus, tool palettes, tooltips, notifications), and this program's own windows.
  // Empty when the list cannot be read. Any thread; calls may block for a server round trip per
  // window.
  virtual std::vector<DesktopWindow> list_windows() = 0;

  // Of `windows` (system window ids, this program's own among them), those the window manager stacks,
  // topmost first; one it does not stack is left out. Which of several windows lies on top is the
  // window manager's to say: a user's click raises one. Empty when the order cannot be read. Any
  // thread; one round trip to the server.
  virtual std::vector<std::uint64_t> stacking_order(const std::vector<std::uint64_t>& windows) = 0;
};

}  // namespace tovenix::platform
