// The X11 window list on a desktop (run under scripts/desktop, where openbox manages the windows):
// another client's windows show up topmost first with the frame openbox puts around them and the
// process id they name, while our own windows, minimised ones, windows on another desktop and docks
// or utility palettes are left out.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/ewmh_window_list.h"
#include "webview_shell_support.h"
#include "x11_desktop.h"

namespace tovenix::platform {
namespace {

using namespace std::chrono_literals;

constexpr long kIconicState = 3;  // the ICCCM's WM_STATE value for a minimised window

// Windows of another X client, managed by the window manager like any program's.
class ForeignWindows {
 public:
  ~ForeignWindows() {
    if (!display()) return;  // no display: the test was skipped
    for (::Window w : windows_) XDestroyWindow(display(), w);
    XSync(display(), False);
  }

  ::Display* display() const { return client_.display(); }

  ::Window create(int x, int y, unsigned width, unsigned height, long pid, const char* type = nullptr) {
    ::Window w = XCreateSimpleWindow(display(), client_.root(), x, y, width, height, 0, 0, 0xFFFFFF);
    windows_.push_back(w);
    XStoreName(display(), w, "window list test");
    set_cardinal(w, "_NET_WM_PID", pid);
    if (type) {
      Atom kind = atom(type);
      XChangeProperty(display(), w, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&kind), 1);
    }
    XMapRaised(display(), w);
    XSync(display(), False);
    return w;
  }

  // Asks the window manager, as a pager would, to do something to a window.
  void send_client_message(::Window w, const char* type, long data0, long data1 = 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = atom(type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = data0;
    event.xclient.data.l[1] = data1;
    XSendEvent(display(), client_.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display(), False);
  }

  // The window manager's frame around `w`: the top-level window that holds it, in root coordinates.
  std::optional<DesktopWindow> frame_of(::Window w) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    for (::Window at = w;; at = parent) {
      if (!XQueryTree(display(), at, &root, &parent, &children, &count)) return std::nullopt;
      if (children) XFree(children);
      if (parent == root) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display(), at, &a)) return std::nullopt;
        const int border = 2 * a.border_width;
        return DesktopWindow{w, 0, a.x, a.y, a.x + a.width + border, a.y + a.height + border};
      }
    }
  }

  Atom atom(const char* name) { return XInternAtom(display(), name, False); }

  std::optional<long> root_cardinal(const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<long> value;
    if (XGetWindowProperty(display(), client_.root(), atom(name), 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && count == 1 && format == 32) {
      value = *reinterpret_cast<long*>(data);
    }
    if (data) XFree(data);
    return value;
  }

 private:
  void set_cardinal(::Window w, const char* name, long value) {
    XChangeProperty(display(), w, atom(name), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
  }

  testing::OtherClient client_;
  std::vector<::Window> windows_;
};

class EwmhWindowList : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::have_display()) GTEST_SKIP() << "needs an X display (run under scripts/desktop)";
    list_ = linux::make_window_list(platform_);
    ASSERT_TRUE(list_);
  }

  std::optional<DesktopWindow> listed(::Window w) {
    for (const DesktopWindow& d : list_->list_windows()) {
      if (d.handle == w) return d;
    }
    return std::nullopt;
  }
  // Waits for the window manager to have done its part.
  template <class Pred>
  bool settle(Pred done) {
    const auto give_up = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  Platform platform_;
  std::unique_ptr<WindowList> list_;
  ForeignWindows other_;
};

TEST_F(EwmhWindowList, AnotherProgramsWindowsComeTopmostFirstWithTheirFrameAndProcess) {
  const long pid = getppid();
  const ::Window below = other_.create(100, 120, 300, 200, pid);
  ASSERT_TRUE(settle([&] { return listed(below).has_value(); }));
  const ::Window above = other_.create(150, 160, 320, 240, pid);
  ASSERT_TRUE(settle([&] { return listed(above).has_value(); }));

  std::optional<DesktopWindow> frame;
  ASSERT_TRUE(settle([&] {
    frame = other_.frame_of(above);
    return frame && listed(above) == DesktopWindow{above, static_cast<std::uint32_t>(pid), frame->left, frame->top,
                                                   frame->right, frame->bottom};
  })) << "listed " << listed(above)->left << "," << listed(above)->top << " " << listed(above)->right << ","
      << listed(above)->bottom;
  // openbox decorates: the frame is larger than the window's own area.
  EXPECT_GT(frame->bottom - frame->top, 240);

  std::vector<::Window> order;
  for (const DesktopWindow& d : list_->list_windows()) {
    if (d.handle == above || d.handle == below) order.push_back(static_cast<::Window>(d.handle));
  }
  EXPECT_EQ(order, (std::vector<::Window>{above, below}));
}

TEST_F(EwmhWindowList, LeavesOutOurOwnKindsThatAreNeverTargetsMinimisedAndOtherDesktops) {
  const long pid = getppid();
  const ::Window plain = other_.create(50, 50, 200, 150, pid);
  const ::Window ours = other_.create(60, 60, 200, 150, getpid());
  const ::Window dock = other_.create(0, 0, 400, 30, pid, "_NET_WM_WINDOW_TYPE_DOCK");
  const ::Window utility = other_.create(70, 70, 200, 150, pid, "_NET_WM_WINDOW_TYPE_UTILITY");
  const ::Window dialog = other_.create(80, 80, 200, 150, pid, "_NET_WM_WINDOW_TYPE_DIALOG");
  const ::Window minimised = other_.create(90, 90, 200, 150, pid);
  ASSERT_TRUE(settle([&] { return listed(plain) && listed(dialog) && listed(minimised); }));

  // A pager's requests: minimise one window (openbox marks it hidden), move another to desktop 2.
  other_.send_client_message(minimised, "WM_CHANGE_STATE", kIconicState);
  EXPECT_TRUE(settle([&] { return !listed(minimised).has_value(); }));

  EXPECT_FALSE(listed(ours).has_value());
  EXPECT_FALSE(listed(dock).has_value());
  EXPECT_FALSE(listed(utility).has_value());
  EXPECT_TRUE(listed(dialog).has_value());

  // Send the dialog to another desktop (making a second one if there is only one), then to all.
  const long desktops = other_.root_cardinal("_NET_NUMBER_OF_DESKTOPS").value_or(1);
  const ::Window root = DefaultRootWindow(other_.display());
  if (desktops < 2) other_.send_client_message(root, "_NET_NUMBER_OF_DESKTOPS", 2);
  other_.send_client_message(dialog, "_NET_WM_DESKTOP", 1, 2);
  EXPECT_TRUE(settle([&] { return !listed(dialog).has_value(); }));
  other_.send_client_message(dialog, "_NET_WM_DESKTOP", 0xFFFFFFFF, 2);
  EXPECT_TRUE(settle([&] { return listed(dialog).has_value(); }));
  EXPECT_TRUE(listed(plain).has_value());
  if (desktops < 2) other_.send_client_message(root, "_NET_NUMBER_OF_DESKTOPS", desktops);
}

// A window destroyed before the window manager has taken it off its list answers the listing's
// questions with errors: it is skipped and the others are still listed.
TEST_F(EwmhWindowList, AWindowThatVanishesIsSkipped) {
  const ::Window kept = other_.create(50, 50, 200, 150, getppid());
  const ::Window gone = other_.create(60, 60, 200, 150, getppid());
  ASSERT_TRUE(settle([&] { return listed(kept) && listed(gone); }));
  XDestroyWindow(other_.display(), gone);
  XSync(other_.display(), False);
  const std::vector<DesktopWindow> now = list_->list_windows();
  EXPECT_TRUE(std::ranges::none_of(now, [&](const DesktopWindow& d) { return d.handle == gone; }));
  EXPECT_TRUE(std::ranges::any_of(now, [&](const DesktopWindow& d) { return d.handle == kept; }));
}

// Which of several windows lies on top is the window manager's to say, our own windows among them: an
// older one raised comes first. A window it does not stack is left out.
TEST_F(EwmhWindowList, TellsWhichOfOurWindowsLiesOnTopOnceAnOlderOneIsRaised) {
  using Order = std::vector<std::uint64_t>;
  const ::Window older = other_.create(100, 100, 200, 150, getpid());
  const ::Window newer = other_.create(150, 150, 200, 150, getpid());
  const Order both{older, newer};
  ASSERT_TRUE(settle([&] { return list_->stacking_order(both) == Order{newer, older}; }))
      << "stacked " << list_->stacking_order(both).size() << " of them";
  XRaiseWindow(other_.display(), older);
  XSync(other_.display(), False);
  EXPECT_TRUE(settle([&] { return list_->stacking_order(both) == Order{older, newer}; }));
  EXPECT_EQ(list_->stacking_order({newer, 0x7fffffff}), Order{newer});
  EXPECT_TRUE(list_->stacking_order({}).empty());
}

// Pin windows as the shell makes them (kept above, out of the taskbar, without decorations): a raised
// one comes over one made after it.
TEST_F(EwmhWindowList, AShellWindowRaisedComesOverOneMadeAfterIt) {
  if (std::string why = testing::gtk_unavailable(); !why.empty()) GTEST_SKIP() << why;
  testing::GtkShellParts parts;
  ASSERT_TRUE(parts.shell->start(testing::blank_page_setup()));
  for (const char* label : {"pin-1", "pin-2"}) {
    WindowOptions options;
    options.label = label;
    options.x = 100;
    options.y = 100;
    options.width = 120;
    options.height = 80;
    options.decorations = false;
    options.keep_above = true;
    options.skip_taskbar = true;
    options.focused = false;
    ASSERT_TRUE(parts.shell->create_window(options));
  }
  using Order = std::vector<std::uint64_t>;
  const std::uint64_t first = parts.shell->native_handle("pin-1").value_or(0);
  const std::uint64_t second = parts.shell->native_handle("pin-2").value_or(0);
  const auto stacked = [&](const Order& order) {
    return testing::pump_until(parts.loop, [&] { return list_->stacking_order({first, second}) == order; },
                               std::chrono::milliseconds(5000));
  };
  ASSERT_TRUE(stacked({second, first}));
  ASSERT_TRUE(parts.shell->raise("pin-1"));
  EXPECT_TRUE(stacked({first, second})) << "raised";
  ASSERT_TRUE(parts.shell->raise("pin-2"));
  EXPECT_TRUE(stacked({second, first})) << "raised again";
  EXPECT_FALSE(parts.shell->raise("pin-9"));
}

}  // namespace
}  // namespace tovenix::platform
