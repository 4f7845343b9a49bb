#include "platform/linux/ewmh_window_list.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "base/numeric.h"
#include "platform/linux/x11_connection.h"

namespace tovenix::platform::linux {
namespace {

// The atoms the listing reads, interned together in one round trip.
enum AtomIndex : std::size_t {
  kClientListStacking,
  kClientList,
  kCurrentDesktop,
  kWmDesktop,
  kWmState,
  kWmStateHidden,
  kWmWindowType,
  kWmPid,
  kFrameExtents,
  kGtkFrameExtents,
  kTypeNormal,
  kTypeDialog,
  // The kinds of window that are never a target; kept last, from kFirstSkippedType on.
  kTypeDock,
  kTypeDesktop,
  kTypeToolbar,
  kTypeMenu,
  kTypeUtility,
  kTypeSplash,
  kTypeDropdownMenu,
  kTypePopupMenu,
  kTypeTooltip,
  kTypeNotification,
  kAtomCount,
};
constexpr std::size_t kFirstType = kTypeNormal;
constexpr std::size_t kFirstSkippedType = kTypeDock;

constexpr std::array<const char*, kAtomCount> kAtomNames = {
    "_NET_CLIENT_LIST_STACKING",
    "_NET_CLIENT_LIST",
    "_NET_CURRENT_DESKTOP",
    "_NET_WM_DESKTOP",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_PID",
    "_NET_FRAME_EXTENTS",
    "_GTK_FRAME_EXTENTS",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
};

using Atoms = std::array<Atom, kAtomCount>;

// The most windows a listing reads.
constexpr long kMaxWindows = 1 << 16;

// A window on "all desktops" carries this desktop number.
constexpr unsigned long kAllDesktops = 0xFFFFFFFF;

// The items of a 32-bit property of `type`; none when the property is
// missing, of another type or cannot be read.
std::optional<std::vector<unsigned long>> read_items(::Display* display, Window window, Atom property, Atom type,
                                                     long max_items) {
  Atom actual_type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int read = XGetWindowProperty(display, window, property, 0, max_items, False, type, &actual_type, &format,
                                      &count, &after, &data);
  std::optional<std::vector<unsigned long>> items;
  if (read == Success && data && actual_type == type && format == 32) {
    // Xlib widens each 32-bit item to a signed long: 0xFFFFFFFF arrives as -1 on 64-bit systems.
    const auto* longs = reinterpret_cast<const long*>(data);
    items.emplace();
    for (unsigned long i = 0; i < count; ++i) items->push_back(static_cast<unsigned long>(longs[i]) & 0xFFFFFFFFul);
  }
  if (data) XFree(data);
  return items;
}

std::optional<unsigned long> read_cardinal(::Display* display, Window window, Atom property) {
  auto items = read_items(display, window, property, XA_CARDINAL, 1);
  if (!items || items->empty()) return std::nullopt;
  return items->front();
}

// Left, right, top, bottom margins (the order of both extents properties).
struct Margins {
  std::int64_t left = 0, right = 0, top = 0, bottom = 0;
};

std::optional<Margins> read_margins(::Display* display, Window window, Atom property) {
  auto items = read_items(display, window, property, XA_CARDINAL, 4);
  if (!items || items->size() < 4) return std::nullopt;
  const auto side = [&](std::size_t i) { return static_cast<std::int64_t>(std::min((*items)[i], 0xFFFFul)); };
  return Margins{side(0), side(1), side(2), side(3)};
}

// The kind the window asks to be, as the window manager reads it: the first type it knows.
bool is_never_a_target(const std::vector<unsigned long>& types, const Atoms& atoms) {
  for (unsigned long type : types) {
    const auto known = std::find(atoms.begin() + kFirstType, atoms.end(), type);
    if (known != atoms.end()) return known - atoms.begin() >= static_cast<std::ptrdiff_t>(kFirstSkippedType);
  }
  return false;
}

// The top-level window that holds `window` (the window manager's frame, or the window itself when
// it is not reparented), or none when the tree cannot be read.
std::optional<Window> top_level_of(::Display* display, Window window, Window root) {
  for (int depth = 0; depth < 16; ++depth) {
    Window found_root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &found_root, &parent, &children, &count)) return std::nullopt;
    if (children) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
  return std::nullopt;
}

struct Box {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// The window's frame in root coordinates: the client area less the invisible margins a client-side
// decorated window draws its shadows in, grown by the decorations the window manager adds. Without
// the manager's extents, the frame window's own geometry.
std::optional<Box> frame_of(::Display* display, Window window, Window root, const XWindowAttributes& attributes,
                            const Atoms& atoms) {
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) return std::nullopt;
  Box box{x, y, std::int64_t{x} + attributes.width, std::int64_t{y} + attributes.height};
  if (auto shadow = read_margins(display, window, atoms[kGtkFrameExtents])) {
    box = {box.left + shadow->left, box.top + shadow->top, box.right - shadow->right, box.bottom - shadow->bottom};
  }
  if (auto decorations = read_margins(display, window, atoms[kFrameExtents])) {
    return Box{box.left - decorations->left, box.top - decorations->top, box.right + decorations->right,
               box.bottom + decorations->bottom};
  }
  const auto top_level = top_level_of(display, window, root);
  if (!top_level || *top_level == window) return box;
  XWindowAttributes frame{};
  if (!XGetWindowAttributes(display, *top_level, &frame)) return std::nullopt;
  const std::int64_t border = 2 * std::int64_t{frame.border_width};
  return Box{frame.x, frame.y, std::int64_t{frame.x} + frame.width + border,
             std::int64_t{frame.y} + frame.height + border};
}

class EwmhWindowList final : public WindowList {
 public:
  EwmhWindowList() { X11Connection::prepare(); }

  std::vector<DesktopWindow> list_windows() override {
    std::lock_guard lock(mutex_);
    if (!connection_) open();  // tried again on later calls after a failure
    if (!connection_) return {};
    return read_windows();
  }

  std::vector<std::uint64_t> stacking_order(const std::vector<std::uint64_t>& windows) override {
    std::lock_guard lock(mutex_);
    if (!connection_) open();
    if (!connection_) return {};
    // Bottom to top. The order the windows were mapped in (`_NET_CLIENT_LIST`) is no stacking: without
    // this one the order is not known.
    const auto stack = read_items(connection_->get(), connection_->root(), atoms_[kClientListStacking], XA_WINDOW,
                                  kMaxWindows);
    std::vector<std::uint64_t> order;
    if (!stack) return order;
    for (auto it = stack->rbegin(); it != stack->rend(); ++it) {
      if (std::ranges::find(windows, std::uint64_t{*it}) != windows.end()) order.push_back(*it);
    }
    return order;
  }

 private:
  void open() {
    connection_ = X11Connection::open();
    if (!connection_) return;
    XInternAtoms(connection_->get(), const_cast<char**>(kAtomNames.data()), kAtomCount, False, atoms_.data());
  }

  std::vector<DesktopWindow> read_windows() {
    ::Display* display = connection_->get();
    const Window root = connection_->root();
    // Bottom to top; without the stacking order, the managed windows in the order they were mapped.
    auto stack = read_items(display, root, atoms_[kClientListStacking], XA_WINDOW, kMaxWindows);
    if (!stack) stack = read_items(display, root, atoms_[kClientList], XA_WINDOW, kMaxWindows);
    if (!stack) return {};
    const std::optional<unsigned long> current_desktop = read_cardinal(display, root, atoms_[kCurrentDesktop]);

    std::vector<DesktopWindow> windows;
    for (auto it = stack->rbegin(); it != stack->rend(); ++it) {
      connection_->clear_error();
      auto window = read_window(static_cast<Window>(*it), root, current_desktop);
      // A window that went away while we read it answers with errors; whatever it gave is stale.
      if (window && !connection_->pending_error()) windows.push_back(*window);
    }
    return windows;
  }

  std::optional<DesktopWindow> read_window(Window window, Window root, std::optional<unsigned long> current_desktop) {
    ::Display* display = connection_->get();
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
    if (auto states = read_items(display, window, atoms_[kWmState], XA_ATOM, 64)) {
      if (std::ranges::find(*states, atoms_[kWmStateHidden]) != states->end()) return std::nullopt;
    }
    if (auto desktop = read_cardinal(display, window, atoms_[kWmDesktop])) {
      if (*desktop != kAllDesktops && current_desktop && *desktop != *current_desktop) return std::nullopt;
    }
    if (auto types = read_items(display, window, atoms_[kWmWindowType], XA_ATOM, 16)) {
      if (is_never_a_target(*types, atoms_)) return std::nullopt;
    }
    const std::optional<unsigned long> pid = read_cardinal(display, window, atoms_[kWmPid]);
    if (pid && *pid == static_cast<unsigned long>(getpid())) return std::nullopt;
    const std::optional<Box> frame = frame_of(display, window, root, attributes, atoms_);
    if (!frame || frame->right <= frame->left || frame->bottom <= frame->top) return std::nullopt;

    DesktopWindow found;
    found.handle = window;
    found.process_id = pid ? num::saturate_int<std::uint32_t>(*pid) : 0;
    found.left = num::saturate_int<std::int32_t>(frame->left);
    found.top = num::saturate_int<std::int32_t>(frame->top);
    found.right = num::saturate_int<std::int32_t>(frame->right);
    found.bottom = num::saturate_int<std::int32_t>(frame->bottom);
    return found;
  }

  // One connection for every thread, one listing at a time.
  std::mutex mutex_;
  std::unique_ptr<X11Connection> connection_;
  Atoms atoms_{};
};

}  // namespace

std::unique_ptr<WindowList> make_window_list(Platform&) { return std::make_unique<EwmhWindowList>(); }

}  // namespace tovenix::platform::linux
