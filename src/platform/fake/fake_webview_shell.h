#pragma once
// The web-view shell in memory: windows are records of their state, and a test stands in for the pages.
// It calls commands as the page of a window would (the label is the window's, as the real shell takes
// it from the web view) and reads the replies, and it reads the host events each window received.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/webview_shell.h"
#include "platform/window_scale.h"

namespace tovenix::platform::fake {

// One host event as it reached a page, or as it was emitted.
struct HostEvent {
  std::string event;
  std::string payload_json;
  bool operator==(const HostEvent&) const = default;
};

// A command call made on behalf of a page: its reply arrives once, from any thread.
class PageCall {
 public:
  PageCall();
  // The reply, if it has come.
  std::optional<CommandReply> reply() const;
  // Waits up to `timeout` for the reply.
  std::optional<CommandReply> wait(std::chrono::milliseconds timeout = std::chrono::seconds(2)) const;
  // How many times the handler answered: exactly once when it keeps the contract.
  int reply_count() const;

 private:
  friend class FakeWebviewShell;
  struct State {
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::optional<CommandReply> reply;
    int replies = 0;
  };
  std::shared_ptr<State> state_;
};

// What a test program checks of everything the host sends its pages through a fake shell: each event
// emitted and each reply to a call made with `call`. Each answers why the payload or reply breaks what
// the host declares, or none; `report` hears every such answer.
struct PageTrafficCheck {
  std::function<std::optional<std::string>(std::string_view event, std::string_view payload_json)> event;
  std::function<std::optional<std::string>(std::string_view command, const CommandReply& reply)> reply;
  std::function<void(const std::string& what)> report;
};

class FakeWebviewShell final : public WebviewShell {
 public:
  // Installs the check every fake shell of the process applies from now on.
  static void check_page_traffic(PageTrafficCheck check);

  FakeWebviewShell();

  Status start(ShellSetup setup) override;
  Status create_window(const WindowOptions& options) override;
  bool has_window(std::string_view label) const override;
  std::optional<WindowState> window_state(std::string_view label) const override;
  bool is_visible(std::string_view label) const override;
  std::optional<InnerSize> given_size(std::string_view label) const override;
  std::vector<std::string> labels() const override;
  Status place(std::string_view label, std::int32_t x, std::int32_t y) override;
  Status resize(std::string_view label, std::int32_t width, std::int32_t height) override;
  Status show(std::string_view label) override;
  Status show_unfocused(std::string_view label) override;
  Status hide(std::string_view label) override;
  Status focus(std::string_view label) override;
  Status set_title(std::string_view label, std::string_view title) override;
  Status set_decorations(std::string_view label, bool on) override;
  Status set_keep_above(std::string_view label, bool on) override;
  Status raise(std::string_view label) override;
  Status set_skip_taskbar(std::string_view label, bool on) override;
  Status set_ignore_cursor_events(std::string_view label, bool on) override;
  Status set_input_kept(std::string_view label, std::vector<WindowRect> kept) override;
  Status set_focusable(std::string_view label, bool on) override;
  Status give_keyboard_focus(std::string_view label) override;
  Status set_invisible(std::string_view label, bool on) override;
  Status hold_input(std::string_view label, bool on) override;
  Status repaint_page(std::string_view label) override;
  Status load_page(std::string_view label) override;
  Status start_dragging(std::string_view label) override;
  Status close(std::string_view label) override;
  Status request_close(std::string_view label) override;
  std::optional<std::uint64_t> native_handle(std::string_view label) const override;
  std::vector<MonitorInfo> monitors() const override;
  bool compositing() const override;
  Status set_shape(std::string_view label, std::optional<std::vector<WindowRect>> visible) override;
  Status emit(std::string_view event, std::string payload_json) override;
  Status emit_to(std::string_view label, std::string_view event, std::string payload_json) override;

  // ---- the test's side ----

  bool started() const { return started_; }
  const ShellSetup& setup() const { return setup_; }

  // Calls a command as the page of window `label` would. Without such a window the call is refused,
  // as the real shell refuses a request that no window of its own made.
  PageCall call(std::string_view label, std::string name, std::string args_json = "{}");

  // Serves a page-protocol request as a window's page would make it; none for a 404.
  std::optional<PageAsset> request_page(std::string_view request_path) const;

  // The host events a window's page received, in order (the page's own emissions included).
  std::vector<HostEvent> events_for(std::string_view label) const;
  // Every emission that passed the name rule: the target label, or none for every window.
  std::vector<std::pair<std::optional<std::string>, HostEvent>> emissions() const;

  // The user presses or releases the primary pointer button on the window's page (what a drag starts
  // from; counted in `WindowState::primary_button_changes`), a press at `at` on the screen
  // (`WindowState::primary_press`).
  void set_pointer_held(std::string_view label, bool held, PressPoint at = {});
  // How many window drags the window started.
  int drags(std::string_view label) const;
  // How many times the window was raised.
  int raises(std::string_view label) const;
  // The web process the window was built in (`WindowOptions::web_process`); none without the window.
  std::optional<std::string> web_process(std::string_view label) const;
  // The window moves to a monitor of scale `factor` (physical pixels per page pixel); the page hears of
  // a change as it does from the real shell.
  void set_scale_factor(std::string_view label, double factor);
  // The user closes the window through the window manager: the same request as `request_close`.
  void user_closes(std::string_view label);
  // The window manager's maps, for owners that wait for their window to be on the screen: once
  // reported, a window shown from hidden hears `WindowEvent::Mapped` at once, or, while maps are held
  // (a busy window manager), when the held maps are let go, unless it was hidden since. Not reported
  // unless asked for.
  void report_maps(bool on);
  void hold_maps(bool on);
  void let_held_maps_go();
  // Windows whose label begins with the first text fail to be created, with the second as the error;
  // none lets every creation through again.
  void fail_creates(std::optional<std::pair<std::string, std::string>> prefix_and_error);
  // Work run at the start of every window build, before the window exists; a test moves the main loop's
  // clock there to stand for a build that takes seconds on a busy desktop. None runs nothing.
  void while_building(std::function<void()> work);
  // How many times the shell asked to exit because its last window closed.
  int exit_requests() const { return exit_requests_; }
  // How many times a window's whole state was read: on a real desktop each read asks the X server.
  int state_reads() const { return state_reads_; }

  void set_monitors(std::vector<MonitorInfo> monitors) { monitors_ = std::move(monitors); }
  // The desktop's scale as the toolkit reaches it (its whole-number window scale and the pages' own DPI
  // zoom): windows made from now on take their scale and page zoom from it by the shell's rule.
  void set_toolkit_scale(ToolkitScale toolkit) { toolkit_ = toolkit; }
  // A compositing manager starts or stops: every page hears of it, as from the real shell.
  void set_compositing(bool on);
  // The zoom the window's view was given; none without the window.
  std::optional<double> page_zoom(std::string_view label) const;

 private:
  struct Window {
    WindowState state;
    std::string web_process;
    bool pointer_held = false;
    int drags = 0;
    int raises = 0;
    std::uint64_t native_id = 0;
    double zoom = 1;
    std::vector<HostEvent> received;
    WindowEventHandler on_event;
    bool map_held = false;
  };

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
  Result<Window*> find(std::string_view label);
  Result<const Window*> find(std::string_view label) const;
  void deliver(std::optional<std::string> target, HostEvent event);
  void set_focus(Window* window);

  const std::thread::id main_thread_;
  ShellSetup setup_;
  bool started_ = false;
  int exit_requests_ = 0;
  mutable std::atomic<int> state_reads_ = 0;
  std::uint64_t next_native_id_ = 0x2000001;
  std::vector<MonitorInfo> monitors_;
  ToolkitScale toolkit_;
  bool compositing_ = true;
  bool maps_reported_ = false;
  bool maps_held_ = false;
  std::optional<std::pair<std::string, std::string>> create_failure_;
  std::function<void()> while_building_;
  // Events may be emitted from any thread, so windows are kept under a lock.
  mutable std::mutex mutex_;
  std::map<std::string, Window, std::less<>> windows_;
  std::vector<std::pair<std::optional<std::string>, HostEvent>> emissions_;
};

}  // namespace tovenix::platform::fake
