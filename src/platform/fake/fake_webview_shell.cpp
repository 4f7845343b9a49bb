/*
 * Keeps each window as a record in a map and plays both the desktop and the pages around it.
 * Window operations go through find, which accepts only the thread that built the shell, while
 * events may be emitted from other threads, so the records sit behind one mutex. What a page hears
 * is appended to its record, and the owner's handler is copied under the lock and called after it
 * is released. A page's command goes through call to the handler given to start, and its answer
 * returns through a state shared with PageCall. Windows can be created only after start.
 */
#include "platform/fake/fake_webview_shell.h"

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "base/panic.h"

namespace tovenix::platform::fake {
namespace {

Status wrong_thread() { return fail(std::string(kWrongThreadError)); }

}  // namespace

// ---- page calls ----

PageCall::PageCall() : state_(std::make_shared<State>()) {}

std::optional<CommandReply> PageCall::reply() const {
  std::lock_guard lock(state_->mutex);
  return state_->reply;
}

// The predicate makes a reply that came before the wait return at once, and sends a spurious
// wake-up back to waiting. On a timeout the stored reply is still empty, so the caller gets none.
std::optional<CommandReply> PageCall::wait(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  state_->arrived.wait_for(lock, timeout, [this] { return state_->reply.has_value(); });
  return state_->reply;
}

// Counts each answer, though only the first is kept as the reply, so 2 means the command was
// answered twice.
int PageCall::reply_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->replies;
}

// ---- the shell ----

FakeWebviewShell::FakeWebviewShell()
    : main_thread_(std::this_thread::get_id()), monitors_{{"FAKE-1", 0, 0, 1920, 1080, 1.0}} {}

Status FakeWebviewShell::start(ShellSetup setup) {
  if (!on_main_thread()) return wrong_thread();
  if (started_) return fail("the web-view shell is already started");
  setup_ = std::move(setup);
  started_ = true;
  return {};
}

// Takes no lock itself: callers that touch the record must hold mutex_, which cannot be locked
// twice by one thread. Map nodes do not move, so the pointer holds until the window is erased. A
// wrong thread is reported before an unknown label.
Result<FakeWebviewShell::Window*> FakeWebviewShell::find(std::string_view label) {
  if (!on_main_thread()) return fail(std::string(kWrongThreadError));
  auto found = windows_.find(label);
  if (found == windows_.end()) return fail("no window is labelled " + std::string(label));
  return &found->second;
}

Result<const FakeWebviewShell::Window*> FakeWebviewShell::find(std::string_view label) const {
  if (!on_main_thread()) return fail(std::string(kWrongThreadError));
  auto found = windows_.find(label);
  if (found == windows_.end()) return fail("no window is labelled " + std::string(label));
  return &found->second;
}

Status FakeWebviewShell::create_window(const WindowOptions& options) {
  if (!on_main_thread()) return wrong_thread();
  if (!started_) return fail("the web-view shell is not started");
  if (!is_valid_window_label(options.label)) return fail(std::string(kInvalidLabelError));
  // Called before the lock is taken, so the work may use the shell itself. A window it creates
  // under the same label is then caught by the duplicate check below.
  if (while_building_) while_building_();
  std::lock_guard lock(mutex_);
  // Matches by prefix: a failure set for "note" stops "note-1" and "note-2" alike. It comes before
  // the duplicate check, so its error wins over that one.
  if (create_failure_ && options.label.starts_with(create_failure_->first)) return fail(create_failure_->second);
  if (windows_.contains(options.label)) return fail("a window labelled " + options.label + " already exists");
  Window window;
  WindowState& state = window.state;
  state.label = options.label;
  state.title = options.title;
  state.x = options.x.value_or(0);
  state.y = options.y.value_or(0);
  // A size below one is raised to one pixel here, whereas resize refuses it.
  state.width = std::max(1, options.width);
  state.height = std::max(1, options.height);
  state.min_width = options.min_width;
  state.min_height = options.min_height;
  state.decorations = options.decorations;
  state.resizable = options.resizable;
  state.transparent = options.transparent;
  // An opaque window counts as composited whatever the option says. Only a transparent one with
  // the option off gets false, and only such a window has its repaints counted by repaint_page.
  state.composited = !options.transparent || options.composited;
  state.keep_above = options.keep_above;
  state.skip_taskbar = options.skip_taskbar;
  state.focusable = options.focusable;
  state.page_loaded = !options.page_later;
  state.scale_factor = desktop_scale(toolkit_);
  state.page_scale = page_scale_for(toolkit_, options.page_scale);
  window.zoom = platform::page_zoom(toolkit_, options.page_scale);
  window.on_event = options.on_event;
  window.web_process = options.web_process;
  // The number only counts up, so a window made again under an old label gets a new handle.
  window.native_id = next_native_id_++;
  // set_focus compares addresses with the records in the map, so it must be given the stored
  // record and not the local one that was moved from.
  Window& made = windows_.emplace(options.label, std::move(window)).first->second;
  // A window created visible is on the screen at once: it reports no Mapped event and holding maps
  // does not delay it, as both belong to show. The focused option counts only for a visible
  // window.
  if (options.visible) {
    made.state.visible = true;
    if (options.focused) set_focus(&made);
  }
  return {};
}

// Also false when asked from another thread, since find fails there.
bool FakeWebviewShell::has_window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return find(label).has_value();
}

std::optional<WindowState> FakeWebviewShell::window_state(std::string_view label) const {
  // Counted before the lookup, so a read of an unknown label counts too.
  ++state_reads_;
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return std::nullopt;
  // on_screen is worked out in this copy at each read. The stored record keeps only visible and
  // map_held.
  WindowState state = (*window)->state;
  // On the screen as soon as shown, unless the test holds the window manager's map back.
  state.on_screen = state.visible && !(*window)->map_held;
  return state;
}

// Tells whether the window was asked to show. While its map is held this is true although
// window_state gives on_screen as false.
bool FakeWebviewShell::is_visible(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  return window && (*window)->state.visible;
}

// Reads the size without adding to the count of state reads.
std::optional<InnerSize> FakeWebviewShell::given_size(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return std::nullopt;
  return InnerSize{(*window)->state.width, (*window)->state.height};
}

// The labels come in the map's sorted order, not in order of creation. Another thread gets an
// empty list, the same answer as having no windows.
std::vector<std::string> FakeWebviewShell::labels() const {
  std::vector<std::string> out;
  if (!on_main_thread()) return out;
  std::lock_guard lock(mutex_);
  for (const auto& [label, window] : windows_) out.push_back(label);
  return out;
}

Status FakeWebviewShell::place(std::string_view label, std::int32_t x, std::int32_t y) {
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto window = find(label);
    if (!window) return fail(window.error());
    WindowState& state = (*window)->state;
    // A move to the same place succeeds without a Moved event.
    if (state.x == x && state.y == y) return {};
    state.x = x;
    state.y = y;
    // A copy is needed because the handler may close the window, which destroys the function kept
    // in its record.
    handler = (*window)->on_event;
  }
  // Outside the lock, as the real shell reports from its event loop: the handler may use the shell.
  if (handler) handler(WindowEvent::Moved);
  return {};
}

Status FakeWebviewShell::resize(std::string_view label, std::int32_t width, std::int32_t height) {
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto window = find(label);
    if (!window) return fail(window.error());
    // Checked after the lookup, so an unknown label is the error reported first. The record is
    // left unchanged.
    if (width < 1 || height < 1) return fail("a window needs a width and a height of at least one pixel");
    WindowState& state = (*window)->state;
    if (state.width == width && state.height == height) return {};
    state.width = width;
    state.height = height;
    handler = (*window)->on_event;
  }
  if (handler) handler(WindowEvent::Resized);
  return {};
}

Status FakeWebviewShell::show(std::string_view label) {
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto window = find(label);
    if (!window) return fail(window.error());
    Window& w = **window;
    // Showing a visible window does nothing, so Mapped is not reported a second time.
    if (w.state.visible) return {};
    w.state.visible = true;
    if (!maps_reported_) return {};
    // With maps held the window becomes visible but not on the screen, and its handler stays
    // silent until let_held_maps_go.
    w.map_held = maps_held_;
    if (!maps_held_) handler = w.on_event;
  }
  if (handler) handler(WindowEvent::Mapped);
  return {};
}

void FakeWebviewShell::report_maps(bool on) {
  std::lock_guard lock(mutex_);
  maps_reported_ = on;
}

// Decides only what later shows do. Turning it off does not free windows already held;
// let_held_maps_go does that.
void FakeWebviewShell::hold_maps(bool on) {
  std::lock_guard lock(mutex_);
  maps_held_ = on;
}

// Frees the windows held so far but leaves the hold itself on, so a window shown afterwards is
// held again.
void FakeWebviewShell::let_held_maps_go() {
  std::vector<WindowEventHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    for (auto& [label, window] : windows_) {
      // The flag is cleared as it is read, so a second call reports nothing more for the same
      // show.
      if (!std::exchange(window.map_held, false) || !window.state.visible) continue;
      if (window.on_event) handlers.push_back(window.on_event);
    }
  }
  // Called from copies after the lock is released, since a handler may show, hide or close windows
  // while the others are still waiting.
  for (const WindowEventHandler& handler : handlers) handler(WindowEvent::Mapped);
}

// The in-memory desktop focuses a window only when asked, never as it maps it: both shows are one.
Status FakeWebviewShell::show_unfocused(std::string_view label) { return show(label); }

Status FakeWebviewShell::hide(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  Window& w = **window;
  w.state.visible = false;
  // Hiding drops the held map, so letting maps go later reports nothing for this show.
  w.map_held = false;
  // The page hears of the loss only if it had the focus. No other window receives the focus in its
  // place.
  if (w.state.focused) {
    w.state.focused = false;
    w.received.push_back({std::string(kFocusChangedEvent), "false"});
  }
  return {};
}

// The focused window loses the focus to `window`; each hears of its change, as pages do.
void FakeWebviewShell::set_focus(Window* window) {
  // The caller holds mutex_. The old holder is cleared before the new one is set, so at most one
  // record is focused. These events go straight to the pages' records and do not appear in
  // emissions().
  for (auto& [label, other] : windows_) {
    if (&other != window && other.state.focused) {
      other.state.focused = false;
      other.received.push_back({std::string(kFocusChangedEvent), "false"});
    }
  }
  // Focusing the window that already has the focus adds no second event.
  if (!window->state.focused) {
    window->state.focused = true;
    window->received.push_back({std::string(kFocusChangedEvent), "true"});
  }
}

// Also makes a hidden window visible, but without going through show, so no Mapped event is
// reported.
Status FakeWebviewShell::focus(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->state.visible = true;
  set_focus(*window);
  return {};
}

// Like the plain setters below, this changes only the record: neither the page nor the owner's
// handler is told, and a test sees the result through window_state.
Status FakeWebviewShell::set_title(std::string_view label, std::string_view title) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->state.title = std::string(title);
  return {};
}

Status FakeWebviewShell::set_decorations(std::string_view label, bool on) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->state.decorations = on;
  return {};
}

Status FakeWebviewShell::set_keep_above(std::string_view label, bool on) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->state.keep_above = on;
  return {};
}

// No stacking order is kept; the call is only counted, for raises() to read.
Status FakeWebviewShell::raise(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  ++(*window)->raises;
  return {};
}

Status FakeWebviewShell::set_skip_taskbar(std::string_view label, bool on) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->state.skip_taskbar = on;
  return {};
}

// Never shows a window, unlike focus. A hidden or invisible one is passed over and the call still
// succeeds, so success does not prove that the focus moved.
Status FakeWebviewShell::give_keyboard_focus(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  if ((*window)->state.visible && !(*window)->state.invisible) set_focus(*window);
  return {};
}

// Separate from visible: the window stays shown and keeps a focus it already has, but
// give_keyboard_focus passes over it while this is on.
Status FakeWebviewShell::set_invisible(std::string_view label, bool on) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->state.invisible = on;
  return {};
}

Status FakeWebviewShell::hold_input(std::string_view label, bool on) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->state.input_held = on;
  return {};
}

Status FakeWebviewShell::repaint_page(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  // A composited window needs no count, so the call succeeds and leaves page_repaints as it was.
  if (!(*window)->state.composited) ++(*window)->state.page_repaints;
  return {};
}

// From now on deliver reaches this page. Events emitted earlier are not replayed and are found
// only in emissions().
Status FakeWebviewShell::load_page(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->state.page_loaded = true;
  return {};
}

Status FakeWebviewShell::set_ignore_cursor_events(std::string_view label, bool on) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->state.ignores_cursor = on;
  return {};
}

Status FakeWebviewShell::set_input_kept(std::string_view label, std::vector<WindowRect> kept) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->state.input_kept = std::move(kept);
  return {};
}

Status FakeWebviewShell::set_focusable(std::string_view label, bool on) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->state.focusable = on;
  return {};
}

// Needs set_pointer_held with true for this window first. The drag is only counted; the position
// stays the same until place is called.
Status FakeWebviewShell::start_dragging(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  if (!(*window)->pointer_held) return fail("no pointer button is held down on the window");
  ++(*window)->drags;
  return {};
}

Status FakeWebviewShell::close(std::string_view label) {
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    auto window = find(label);
    if (!window) return fail(window.error());
    // The record takes its received events and its counts with it, so events_for gives an empty
    // list for this label afterwards.
    windows_.erase(windows_.find(label));
    // Read under the same lock as the erase, so the answer belongs to this very close.
    last = windows_.empty();
  }
  // Outside the lock: the application may act on the shell from its exit handler.
  if (last) {
    // Counted even when no exit handler is set. It happens each time the last window goes, so
    // closing, creating and closing again counts two.
    ++exit_requests_;
    if (setup_.exit_requested) setup_.exit_requested();
  }
  return {};
}

std::optional<std::uint64_t> FakeWebviewShell::native_handle(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return std::nullopt;
  return (*window)->native_id;
}

std::vector<MonitorInfo> FakeWebviewShell::monitors() const {
  // An empty list is the only sign of a call from the wrong thread.
  if (!on_main_thread()) return {};
  return monitors_;
}

namespace {

// One check serves the whole process, built on first use. It is read without a lock, so install it
// before other threads send traffic.
PageTrafficCheck& traffic_check() {
  static PageTrafficCheck check;
  return check;
}

void check_event(std::string_view event, std::string_view payload_json) {
  const PageTrafficCheck& check = traffic_check();
  // Both functions are needed: with either one missing, events go unchecked.
  if (!check.event || !check.report) return;
  if (auto mismatch = check.event(event, payload_json)) {
    check.report("the payload of event " + std::string(event) + " breaks its declaration: " + *mismatch);
  }
}

}  // namespace

// Replaces the check for shells that already exist too. An empty PageTrafficCheck turns checking
// off.
void FakeWebviewShell::check_page_traffic(PageTrafficCheck check) { traffic_check() = std::move(check); }

void FakeWebviewShell::deliver(std::optional<std::string> target, HostEvent event) {
  // Done before the lock is taken, so report may use the shell, and before the event is moved away
  // below. A mismatch is only reported; the event is delivered all the same.
  check_event(event.event, event.payload_json);
  std::lock_guard lock(mutex_);
  for (auto& [label, window] : windows_) {
    // A window whose page comes later has no page to hear it yet.
    if ((!target || *target == label) && window.state.page_loaded) window.received.push_back(event);
  }
  // Recorded even when no window took the event. The loop above copies it for each page, so only
  // this last use may move it.
  emissions_.emplace_back(std::move(target), std::move(event));
}

// Does not go through find, so it works from any thread. An invalid name is refused before
// anything is recorded.
Status FakeWebviewShell::emit(std::string_view event, std::string payload_json) {
  if (!is_valid_event_name(event)) return fail(std::string(kInvalidEventNameError));
  deliver(std::nullopt, HostEvent{std::string(event), std::move(payload_json)});
  return {};
}

// Succeeds even when no window has the label; the event then shows up only in emissions().
Status FakeWebviewShell::emit_to(std::string_view label, std::string_view event, std::string payload_json) {
  if (!is_valid_event_name(event)) return fail(std::string(kInvalidEventNameError));
  deliver(std::string(label), HostEvent{std::string(event), std::move(payload_json)});
  return {};
}

// ---- the test's side ----

namespace {

// Stores the first reply; when the last copy of the responder goes without a reply, the call gets
// the error the real shell sends for it.
class ReplySlot {
 public:
  using Store = std::function<void(CommandReply)>;
  explicit ReplySlot(Store store) : store_(std::move(store)) {}
  ~ReplySlot() {
    if (!answered_) store_(CommandReply::error("the command gave no reply"));
  }
  // Does not stop a second answer: it is passed on so that the store can count it. The flag only
  // keeps the destructor from adding its own error, and it is atomic because the answer may come
  // from another thread.
  void answer(CommandReply reply) {
    answered_ = true;
    store_(std::move(reply));
  }

 private:
  Store store_;
  std::atomic<bool> answered_{false};
};

}  // namespace

PageCall FakeWebviewShell::call(std::string_view label, std::string name, std::string args_json) {
  PageCall call;
  // The lambda shares ownership of the state, so a late reply has a place to go even after the
  // PageCall is dropped. It keeps its own copy of the name because the original is moved into the
  // CommandCall below.
  auto slot = std::make_shared<ReplySlot>([state = call.state_, command = name](CommandReply reply) {
    const PageTrafficCheck& check = traffic_check();
    if (check.reply && check.report) {
      if (auto mismatch = check.reply(command, reply)) {
        check.report("the reply of command " + command + " breaks its declaration: " + *mismatch);
      }
    }
    {
      std::lock_guard lock(state->mutex);
      // The first reply is kept; later ones only raise the count.
      if (++state->replies == 1) state->reply = std::move(reply);
    }
    state->arrived.notify_all();
  });
  // Copies of the responder share one slot. If the handler neither answers nor keeps a copy, the
  // slot dies as this method returns, and the caller finds the "no reply" error already stored.
  Responder respond = [slot](CommandReply reply) { slot->answer(std::move(reply)); };
  // has_window is false on other threads, so a call made off the main thread gets this error as
  // well.
  if (!has_window(label)) {
    respond(CommandReply::error("the call does not come from a window of this application"));
  } else if (!setup_.commands) {
    respond(CommandReply::error("no command handler is registered"));
  } else if (!run_guarded([&] {
               setup_.commands(CommandCall{std::move(name), std::move(args_json), std::string(label)}, respond);
             })) {
    respond(CommandReply::error("the command failed"));
  }
  return call;
}

// Needs no window, only the assets given to start; without them each path gives none.
std::optional<PageAsset> FakeWebviewShell::request_page(std::string_view request_path) const {
  if (!setup_.assets) return std::nullopt;
  return setup_.assets->serve(request_path);
}

// Looks in the map directly and not through find, so it also works off the main thread. An unknown
// label and a window that heard nothing both give an empty list.
std::vector<HostEvent> FakeWebviewShell::events_for(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  return found == windows_.end() ? std::vector<HostEvent>{} : found->second.received;
}

std::vector<std::pair<std::optional<std::string>, HostEvent>> FakeWebviewShell::emissions() const {
  std::lock_guard lock(mutex_);
  return emissions_;
}

void FakeWebviewShell::set_pointer_held(std::string_view label, bool held, PressPoint at) {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  // A repeated press is ignored and keeps the point of the first one. Press, press, release
  // therefore counts two changes and ends with no press point.
  if (found == windows_.end() || found->second.pointer_held == held) return;
  found->second.pointer_held = held;
  found->second.state.primary_press = held ? std::optional<PressPoint>(at) : std::nullopt;
  ++found->second.state.primary_button_changes;
}

void FakeWebviewShell::set_scale_factor(std::string_view label, double factor) {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  // Written as a negated comparison so that a NaN factor is turned away along with those below 1.
  if (found == windows_.end() || !(factor >= 1) || found->second.state.scale_factor == factor) return;
  found->second.state.scale_factor = factor;
  std::string payload = std::to_string(factor);
  // Trims the six decimals of to_string: 1.5 goes from "1.500000" to "1.5", and 2 from "2.000000"
  // to "2.", whose dot is removed next. The dot stops the trimming, so 10 keeps its own zero.
  payload.erase(payload.find_last_not_of('0') + 1);
  if (payload.back() == '.') payload.pop_back();
  found->second.received.push_back({std::string(kScaleChangedEvent), payload});
}

bool FakeWebviewShell::compositing() const { return compositing_; }

void FakeWebviewShell::set_compositing(bool on) {
  std::lock_guard lock(mutex_);
  // Pages hear only of a change; setting the same value again adds no event.
  if (compositing_ == on) return;
  compositing_ = on;
  for (auto& [label, window] : windows_) {
    window.received.push_back({std::string(kCompositingChangedEvent), on ? "true" : "false"});
  }
}

Status FakeWebviewShell::set_shape(std::string_view label, std::optional<std::vector<WindowRect>> visible) {
  if (!on_main_thread()) return wrong_thread();
  std::lock_guard lock(mutex_);
  auto window = find(label);
  if (!window) return fail(window.error());
  (*window)->state.shape = std::move(visible);
  return {};
}

// Gives the zoom worked out when the window was created; set_scale_factor does not alter it.
std::optional<double> FakeWebviewShell::page_zoom(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  if (found == windows_.end()) return std::nullopt;
  return found->second.zoom;
}

// Zero stands both for no drags and for an unknown label.
int FakeWebviewShell::drags(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  return found == windows_.end() ? 0 : found->second.drags;
}

int FakeWebviewShell::raises(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  return found == windows_.end() ? 0 : found->second.raises;
}

std::optional<std::string> FakeWebviewShell::web_process(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(label);
  if (found == windows_.end()) return std::nullopt;
  return found->second.web_process;
}

Status FakeWebviewShell::request_close(std::string_view label) {
  WindowEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    auto window = find(label);
    if (!window) return fail(window.error());
    handler = (*window)->on_event;
  }
  // Outside the lock: the handler may hide or close the window.
  if (!handler) return close(label);
  // Only asks: the window remains unless the handler closes it.
  handler(WindowEvent::CloseRequested);
  return {};
}

void FakeWebviewShell::user_closes(std::string_view label) { (void)request_close(label); }

void FakeWebviewShell::fail_creates(std::optional<std::pair<std::string, std::string>> prefix_and_error) {
  std::lock_guard lock(mutex_);
  create_failure_ = std::move(prefix_and_error);
}

// Stays in place until replaced and runs for each later build that gets past the first checks,
// even one then refused as a duplicate.
void FakeWebviewShell::while_building(std::function<void()> work) { while_building_ = std::move(work); }

}  // namespace tovenix::platform::fake
