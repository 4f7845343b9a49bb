// The web-view shell's behaviour, the same for the in-memory shell and, under a desktop, the GTK one:
// windows by label and their state, closing and the exit request, events and the main-thread rule.
// Page calls routed through the front end's command router run against the in-memory shell here; the
// GTK shell answers real pages in webview_page_test.cpp.

#include "platform/webview_shell.h"
#include "platform/window_backdrop.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <thread>

#include "frontend/capabilities.h"
#include "frontend/shell_commands.h"
#include "webview_shell_support.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#undef Status

namespace tovenix::platform {
namespace {

using std::chrono::milliseconds;
using testing::OnePage;

// The typed suite is compiled once per backend and calls get(), eventually(), user_closes(),
// unavailable() and kName by name, with no base class. A member the suite starts to use has to be
// added to both structs, or it stops compiling.
struct FakeBackend {
  static constexpr const char* kName = "Fake";
  // An empty string means the backend can run; SetUp() skips the test with whatever non-empty text
  // comes back.
  static std::string unavailable() { return {}; }
  fake::FakeWebviewShell shell;
  WebviewShell& get() { return shell; }
  // The in-memory shell changes its state at once.
  bool eventually(const std::function<bool()>& done) { return done(); }
  void user_closes(const std::string& label) { shell.user_closes(label); }
};

// Building this struct already builds the GLib loop, the shell and the backdrop, so unavailable()
// has to be asked before an instance is made.
struct GtkBackend {
  static constexpr const char* kName = "Gtk";
  static std::string unavailable() { return testing::gtk_unavailable(); }
  testing::GtkShellParts parts;
  WebviewShell& get() { return *parts.shell; }
  // The window manager answers moves and resizes in its own time.
  bool eventually(const std::function<bool()>& done) {
    // The shell's events arrive through the main loop, so the wait has to run that loop rather
    // than sleep. The limit here is 5 seconds instead of the pump's default 20, so a state that
    // never comes fails the check sooner.
    return testing::pump_until(parts.loop, done, milliseconds(5000));
  }
  // What a window manager's close button sends: WM_DELETE_WINDOW to the window.
  void user_closes(const std::string& label) {
    const auto id = parts.shell->native_handle(label);
    ::Display* display = XOpenDisplay(nullptr);
    if (!id || !display) return;
    // Zeroed first, because the message carries five longs and only the first two are filled in
    // below.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<::Window>(*id);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes Xlib read the data as C longs, which is why data.l is filled, even where a
    // long is 64 bits wide.
    event.xclient.format = 32;
    // With False as the last argument XInternAtom creates a missing atom instead of returning
    // None, so the message names a real protocol even if nobody has interned it yet.
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window, whatever events that client has selected. That is how the message reaches GTK from
    // this separate connection.
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    // Closing the connection also flushes its output buffer, so the event has left for the server
    // when this returns. The shell reacts once its loop runs, so callers follow up with
    // eventually().
    XCloseDisplay(display);
  }
};

// GoogleTest makes a new fixture for each test, so each one starts with its own shell, no windows
// and an exit count of zero.
template <class Backend>
class WebviewShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp(), and the test body is then not run. It must stay ahead of
    // the next line, which would build GTK objects without a usable display.
    if (std::string why = Backend::unavailable(); !why.empty()) GTEST_SKIP() << why;
    backend_ = std::make_unique<Backend>();
    ShellSetup setup = testing::blank_page_setup();
    // The shell reports its wish to exit through this callback; the tests read the count instead
    // of letting anything quit.
    setup.exit_requested = [this] { ++exit_requests_; };
    // A fatal failure in SetUp() also keeps the body from running, so the bodies may take a
    // started shell for granted.
    ASSERT_TRUE(shell().start(std::move(setup)));
  }

  WebviewShell& shell() { return backend_->get(); }
  bool eventually(const std::function<bool()>& done) { return backend_->eventually(done); }

  // Hidden, unfocused and undecorated unless a test changes it. Without a title bar or border, the
  // size and position a test asks for are those of the window itself.
  WindowOptions options(std::string label, bool visible = false) {
    WindowOptions made;
    made.label = std::move(label);
    made.title = "Tovenix";
    made.width = 320;
    made.height = 200;
    made.visible = visible;
    made.focused = false;
    made.decorations = false;
    return made;
  }

  // Stays null when the test is skipped; shell() and eventually() dereference it without a check,
  // which holds because a skipped body never runs.
  std::unique_ptr<Backend> backend_;
  int exit_requests_ = 0;
};

using Backends = ::testing::Types<FakeBackend, GtkBackend>;
// The last argument takes each backend's kName into the test name, as in WebviewShellTest/Gtk, so
// one backend can be picked with a filter.
TYPED_TEST_SUITE(WebviewShellTest, Backends, testing::BackendNames);

TYPED_TEST(WebviewShellTest, CreatesWindowsByLabelWithTheirOptions) {
  // The fixture is a base class that depends on the template parameter, so its members need this->
  // in every typed test. Here it also tells the fixture's options() from the local variable of the
  // same name.
  WindowOptions options = this->options("pin-1");
  options.title = "Pin";
  options.resizable = false;
  options.transparent = true;
  options.keep_above = true;
  options.skip_taskbar = true;
  ASSERT_TRUE(this->shell().create_window(options));

  EXPECT_TRUE(this->shell().has_window("pin-1"));
  EXPECT_FALSE(this->shell().has_window("pin-2"));
  EXPECT_EQ(this->shell().labels(), std::vector<std::string>{"pin-1"});
  // Read without eventually(): the state of a hidden window must match its options as soon as
  // create_window() returns, on GTK as well.
  const auto state = this->shell().window_state("pin-1");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->label, "pin-1");
  EXPECT_EQ(state->title, "Pin");
  EXPECT_EQ(state->width, 320);
  EXPECT_EQ(state->height, 200);
  EXPECT_FALSE(state->visible);
  EXPECT_FALSE(state->decorations);
  EXPECT_FALSE(state->resizable);
  EXPECT_TRUE(state->transparent);
  EXPECT_TRUE(state->keep_above);
  EXPECT_TRUE(state->skip_taskbar);
  EXPECT_FALSE(state->ignores_cursor);
  // The real factor depends on the desktop the test runs under, so just the lower bound is
  // checked.
  EXPECT_GE(state->scale_factor, 1);

  // A label names one window at a time; a second window under it is refused with its own message,
  // not with the invalid-label error used below.
  const auto taken = this->shell().create_window(this->options("pin-1"));
  ASSERT_FALSE(taken);
  EXPECT_NE(taken.error().find("already exists"), std::string::npos);
  // One case each for an empty label, a space, a line break and a dot; hyphens and digits, as in
  // pin-1, are accepted.
  for (const char* bad : {"", "pin 1", "pin\n1", "pin.1"}) {
    const auto refused = this->shell().create_window(this->options(bad));
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error(), kInvalidLabelError);
  }
  // The five refused calls above must leave no half-made window behind.
  EXPECT_EQ(this->shell().labels().size(), 1u);
}

TYPED_TEST(WebviewShellTest, PlacesResizesShowsAndHides) {
  WindowOptions options = this->options("settings", true);
  options.x = 100;
  options.y = 120;
  ASSERT_TRUE(this->shell().create_window(options));
  // Asks the shell afresh on each call, so a condition polled by eventually() sees the current
  // values. It dereferences the result, so the window has to exist.
  auto state = [&] { return *this->shell().window_state("settings"); };
  // The first placement is waited for before the window is moved again, so a late answer to it
  // cannot be mixed up with the answer to place().
  EXPECT_TRUE(this->eventually([&] { return state().visible && state().x == 100 && state().y == 120; }));

  // Success means the request was accepted; under GTK the new position shows up later, hence the
  // wait on the next line.
  ASSERT_TRUE(this->shell().place("settings", 240, 260));
  EXPECT_TRUE(this->eventually([&] { return state().x == 240 && state().y == 260; })) << state().x << "," << state().y;
  ASSERT_TRUE(this->shell().resize("settings", 500, 350));
  EXPECT_TRUE(this->eventually([&] { return state().width == 500 && state().height == 350; }))
      << state().width << "x" << state().height;
  // A width of zero is refused even though the height of 10 is valid.
  EXPECT_FALSE(this->shell().resize("settings", 0, 10));

  ASSERT_TRUE(this->shell().hide("settings"));
  // Unlike position and size, visibility is expected to change at once, so no wait is used here or
  // after show().
  EXPECT_FALSE(state().visible);
  EXPECT_FALSE(this->shell().is_visible("settings"));
  ASSERT_TRUE(this->shell().show("settings"));
  EXPECT_TRUE(state().visible);
  EXPECT_TRUE(this->shell().is_visible("settings"));
  // An unknown label simply counts as not visible, whereas show() and the other operations report
  // an error for it.
  EXPECT_FALSE(this->shell().is_visible("no-such-window"));
  ASSERT_TRUE(this->shell().focus("settings"));
  EXPECT_TRUE(state().visible);
}

// A web view asks for 200 x 200 pixels of its own; a window that may not be resized must still come
// out, and stay, exactly as large as asked (a one-line hint is 52 pixels tall).
TYPED_TEST(WebviewShellTest, WindowsThatMayNotBeResizedGetExactlyTheirAskedSize) {
  WindowOptions options = this->options("hint", true);
  options.width = 280;
  options.height = 52;
  options.resizable = false;
  ASSERT_TRUE(this->shell().create_window(options));
  auto state = [&] { return *this->shell().window_state("hint"); };
  EXPECT_TRUE(this->eventually([&] { return state().visible && state().width == 280 && state().height == 52; }))
      << state().width << "x" << state().height;

  // The resizable option does not bind the program's own resize(). 150 x 30 is smaller than the
  // first size and than the web view's 200 x 200 both ways, so shrinking is covered too.
  ASSERT_TRUE(this->shell().resize("hint", 150, 30));
  EXPECT_TRUE(this->eventually([&] { return state().width == 150 && state().height == 30; }))
      << state().width << "x" << state().height;
}

TYPED_TEST(WebviewShellTest, StyleSettersChangeTheWindowState) {
  ASSERT_TRUE(this->shell().create_window(this->options("capture")));
  ASSERT_TRUE(this->shell().set_title("capture", "标题 Title"));
  ASSERT_TRUE(this->shell().set_decorations("capture", true));
  ASSERT_TRUE(this->shell().set_keep_above("capture", true));
  ASSERT_TRUE(this->shell().set_skip_taskbar("capture", true));
  ASSERT_TRUE(this->shell().set_ignore_cursor_events("capture", true));
  // This is a copy taken at one moment. Later setters do not alter it, so the checks after
  // set_input_kept() ask for the state again.
  auto state = *this->shell().window_state("capture");
  EXPECT_EQ(state.title, "标题 Title");
  EXPECT_TRUE(state.decorations);
  EXPECT_TRUE(state.keep_above);
  EXPECT_TRUE(state.skip_taskbar);
  EXPECT_TRUE(state.ignores_cursor);
  // One rectangle that goes on taking the pointer while the rest of the window lets it through;
  // GtkWebviewInputShape below checks the effect at the X server.
  ASSERT_TRUE(this->shell().set_input_kept("capture", {{10, 20, 30, 40}}));
  EXPECT_EQ(this->shell().window_state("capture")->input_kept, (std::vector<WindowRect>{{10, 20, 30, 40}}));
  ASSERT_TRUE(this->shell().set_ignore_cursor_events("capture", false));
  EXPECT_FALSE(this->shell().window_state("capture")->ignores_cursor);
  EXPECT_TRUE(this->shell().native_handle("capture").has_value());
  EXPECT_FALSE(this->shell().native_handle("nothing").has_value());
}

TYPED_TEST(WebviewShellTest, AWatchedWindowHearsMovesResizesAndCloseRequests) {
  std::vector<WindowEvent> heard;
  WindowOptions options = this->options("pin-1", true);
  options.focusable = false;
  // The callback refers to a local vector, so the window has to be closed before the body ends;
  // the fixture and its shell outlive the body.
  options.on_event = [&heard](WindowEvent event) { heard.push_back(event); };
  ASSERT_TRUE(this->shell().create_window(options));
  EXPECT_FALSE(this->shell().window_state("pin-1")->focusable);
  ASSERT_TRUE(this->shell().set_focusable("pin-1", true));
  EXPECT_TRUE(this->shell().window_state("pin-1")->focusable);
  // Looks through the whole list, not at its end, because a backend may report other events in
  // between or the same one several times.
  const auto has = [&](WindowEvent event) { return std::ranges::find(heard, event) != heard.end(); };
  // Drops what creating and showing the window has reported so far, so those entries cannot
  // satisfy the checks below.
  heard.clear();
  ASSERT_TRUE(this->shell().place("pin-1", 300, 310));
  EXPECT_TRUE(this->eventually([&] { return has(WindowEvent::Moved); }));
  ASSERT_TRUE(this->shell().resize("pin-1", 400, 300));
  EXPECT_TRUE(this->eventually([&] { return has(WindowEvent::Resized); }));
  // A close request is only reported: the window stays until its owner closes it.
  this->backend_->user_closes("pin-1");
  EXPECT_TRUE(this->eventually([&] { return has(WindowEvent::CloseRequested); }));
  EXPECT_TRUE(this->shell().has_window("pin-1"));
  // close() ends even a watched window without asking, which also retires the callback before the
  // vector it writes to is gone.
  ASSERT_TRUE(this->shell().close("pin-1"));
}

// The page's own close request and the window manager's close button follow one rule: a watched window
// only hears the request, any other window goes.
TYPED_TEST(WebviewShellTest, APagesCloseRequestFollowsTheCloseButtonsRule) {
  int requests = 0;
  WindowOptions watched = this->options("onboarding", true);
  // The comparison adds 1 for a close request and 0 for any other event, so moves and resizes of
  // the visible window leave the count alone.
  watched.on_event = [&requests](WindowEvent event) { requests += event == WindowEvent::CloseRequested; };
  ASSERT_TRUE(this->shell().create_window(watched));
  ASSERT_TRUE(this->shell().create_window(this->options("doc", true)));

  ASSERT_TRUE(this->shell().request_close("onboarding"));
  // request_close() reports before it returns, so there is no wait; the close button's message
  // below travels through the window system and needs one.
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(this->shell().has_window("onboarding"));
  this->backend_->user_closes("onboarding");
  EXPECT_TRUE(this->eventually([&] { return requests == 2; }));
  EXPECT_TRUE(this->shell().has_window("onboarding"));

  ASSERT_TRUE(this->shell().request_close("doc"));
  EXPECT_FALSE(this->shell().has_window("doc"));
  // The label is free again once its window has gone, so the same name can serve for the close
  // button's turn.
  ASSERT_TRUE(this->shell().create_window(this->options("doc", true)));
  this->backend_->user_closes("doc");
  EXPECT_TRUE(this->eventually([&] { return !this->shell().has_window("doc"); }));
  EXPECT_FALSE(this->shell().request_close("doc"));
  // Closed while the counter its callback refers to still exists.
  ASSERT_TRUE(this->shell().close("onboarding"));
}

TYPED_TEST(WebviewShellTest, ClosingTheLastWindowAsksToExitWithoutACode) {
  ASSERT_TRUE(this->shell().create_window(this->options("pin-1", true)));
  // This window is never shown, yet it counts as open: closing pin-1 must not ask to exit while it
  // is there.
  ASSERT_TRUE(this->shell().create_window(this->options("pin-2")));
  ASSERT_TRUE(this->shell().close("pin-1"));
  EXPECT_FALSE(this->shell().has_window("pin-1"));
  EXPECT_EQ(this->exit_requests_, 0);
  ASSERT_TRUE(this->shell().close("pin-2"));
  // The request is made once and before close() returns, so the count is read without pumping the
  // loop.
  EXPECT_EQ(this->exit_requests_, 1);
  EXPECT_TRUE(this->shell().labels().empty());

  // Every operation on a label without a window fails and names it.
  const auto gone = this->shell().show("pin-2");
  ASSERT_FALSE(gone);
  EXPECT_NE(gone.error().find("pin-2"), std::string::npos);
  EXPECT_FALSE(this->shell().close("pin-2"));
  EXPECT_FALSE(this->shell().window_state("pin-2"));
  // A window made after the last one closed is a window like any other.
  ASSERT_TRUE(this->shell().create_window(this->options("pin-3")));
  EXPECT_TRUE(this->shell().has_window("pin-3"));
}

TYPED_TEST(WebviewShellTest, EventsNeedAValidNameAndMayComeFromAnyThread) {
  ASSERT_TRUE(this->shell().create_window(this->options("hint")));
  const auto refused = this->shell().emit("bad name", "1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kInvalidEventNameError);
  EXPECT_FALSE(this->shell().emit_to("hint", "", "1"));
  // Payloads are JSON text, so a string value carries its own quotation marks.
  EXPECT_TRUE(this->shell().emit("language-changed", "\"en\""));
  EXPECT_TRUE(this->shell().emit_to("hint", "monitors-changed", "\"display\""));
  // Having no listener is no failure for an event, in contrast to window operations, which fail on
  // an unknown label.
  EXPECT_TRUE(this->shell().emit_to("no-such-window", "monitors-changed", "\"display\"")) << "nobody hears it";

  // Status is the platform's result type here; Xlib defines a macro of the same name, which would
  // replace the word if it were not undefined after the X headers.
  Status from_worker, create_from_worker;
  std::thread worker([&] {
    from_worker = this->shell().emit("pin-metrics", "{}");
    create_from_worker = this->shell().create_window(this->options("pin-9"));
  });
  // The join comes before both results are read, so the two threads never touch them at the same
  // time.
  worker.join();
  EXPECT_TRUE(from_worker);
  // emit() is open to other threads, but making a window is refused off the shell's own thread
  // with an error instead of being queued.
  ASSERT_FALSE(create_from_worker);
  EXPECT_EQ(create_from_worker.error(), kWrongThreadError);
}

TYPED_TEST(WebviewShellTest, DraggingNeedsAHeldPointerButton) {
  ASSERT_TRUE(this->shell().create_window(this->options("pin-1", true)));
  // No button is down in either backend at this point, so the drag has to be refused, with an
  // error that mentions the pointer.
  const auto refused = this->shell().start_dragging("pin-1");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("pointer"), std::string::npos);
  EXPECT_FALSE(this->shell().monitors().empty());
  for (const MonitorInfo& monitor : this->shell().monitors()) {
    EXPECT_GT(monitor.width, 0);
    EXPECT_GT(monitor.height, 0);
  }
}

TEST(WebviewShellStart, WindowsNeedAStartedShellThatStartsOnce) {
  fake::FakeWebviewShell shell;
  WindowOptions options;
  options.label = "capture";
  // The same options are refused before start() and accepted after it, so the missing start is the
  // sole reason for the failure.
  EXPECT_FALSE(shell.create_window(options));
  ASSERT_TRUE(shell.start({}));
  EXPECT_FALSE(shell.start({}));
  EXPECT_TRUE(shell.create_window(options));
}

// ---- page calls, routed as the application routes them ----

class PageCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellSetup setup;
    // Built-in commands are handled by the router with the access table and the shell; the
    // program's own commands go to the lambda, which records them and echoes their arguments as
    // the reply.
    setup.commands =
        frontend::route_page_commands(std::make_shared<const frontend::AccessTable>(frontend::build_access_table()),
                                      shell_, [this](CommandCall call, Responder respond) {
                                        own_calls_.push_back(call);
                                        // Returning here destroys the responder unused, which is
                                        // the case the last check of the own-commands test relies
                                        // on.
                                        if (call.name == "drop") return;  // never answers
                                        respond(CommandReply::json(call.args_json));
                                      });
    setup.exit_requested = [this] { ++exit_requests_; };
    ASSERT_TRUE(shell_.start(std::move(setup)));
    // "settings" and "Settings" differ in case alone, and the access patterns admit just the
    // first. Both windows exist, so a refusal for the second comes from the access check, not from
    // a missing window.
    for (const char* label : {"pin-1", "settings", "Settings", "edge-1"}) {
      WindowOptions options;
      options.label = label;
      options.visible = false;
      ASSERT_TRUE(shell_.create_window(options));
    }
  }

  CommandReply call(const char* label, const char* name, const char* args = "{}") {
    auto reply = shell_.call(label, name, args).wait();
    EXPECT_TRUE(reply) << name << " got no reply";
    return reply.value_or(CommandReply::error("no reply"));
  }

  fake::FakeWebviewShell shell_;
  // Declared after the shell it is built on, so it is made later and destroyed earlier.
  fake::FakeWindowBackdrop backdrop_{shell_};
  std::vector<CommandCall> own_calls_;
  int exit_requests_ = 0;
};

TEST_F(PageCallsTest, OwnCommandsReachTheHandlerWithTheCallingWindowsLabel) {
  const CommandReply reply = call("settings", "get_language", R"({"a":1})");
  EXPECT_EQ(reply.kind, CommandReply::Kind::Json);
  EXPECT_EQ(reply.body, R"({"a":1})");
  ASSERT_EQ(own_calls_.size(), 1u);
  EXPECT_EQ(own_calls_[0].window_label, "settings");
  // A window no pattern admits still reaches the program's own commands.
  EXPECT_EQ(call("Settings", "get_language").kind, CommandReply::Kind::Json);
  // A label without a window is no page of ours.
  EXPECT_EQ(call("ghost", "get_language").kind, CommandReply::Kind::Error);
  // Two, not three: the call from "ghost" was turned away before the handler saw it.
  EXPECT_EQ(own_calls_.size(), 2u);
  // A handler that lets its responder go unanswered still settles the page's call.
  const CommandReply dropped = call("pin-1", "drop");
  EXPECT_EQ(dropped.kind, CommandReply::Kind::Error);
  EXPECT_EQ(dropped.body, "the command gave no reply");
}

TEST_F(PageCallsTest, BuiltInCommandsPassTheAccessCheckFirst) {
  const CommandReply refused = call("pin-1", "windows:set_position", R"({"x":0,"y":0})");
  EXPECT_EQ(refused.kind, CommandReply::Kind::Error);
  EXPECT_EQ(refused.body, "command windows:set_position is not allowed in window \"pin-1\"");
  const CommandReply capital = call("Settings", "windows:hide");
  EXPECT_EQ(capital.kind, CommandReply::Kind::Error);
  EXPECT_TRUE(shell_.window_state("Settings").has_value());
  const CommandReply unsupported = call("settings", "windows:toggle_maximize");
  // This message differs from the refusal above: the command passes the access check for settings
  // and fails afterwards, because the shell does not offer it.
  EXPECT_EQ(unsupported.body, "command windows:toggle_maximize is not supported by this shell");
  EXPECT_EQ(call("settings", "update:install").kind, CommandReply::Kind::Error);
  EXPECT_TRUE(own_calls_.empty()) << "no built-in command reaches the dispatcher";
}

TEST_F(PageCallsTest, WindowCommandsActOnTheCallingWindow) {
  // A command with nothing to return answers with the JSON value null, so this body stands for
  // success throughout the test.
  EXPECT_EQ(call("pin-1", "windows:set_title", R"({"title":"Pinned"})").body, "null");
  EXPECT_EQ(shell_.window_state("pin-1")->title, "Pinned");
  EXPECT_EQ(shell_.window_state("settings")->title, "");
  // Fractions are rounded and large values capped: 300.4 becomes 300 and 1e9 becomes 16384,
  // without an error to the page.
  EXPECT_EQ(call("pin-1", "windows:set_size", R"({"width":300.4,"height":1e9})").body, "null");
  EXPECT_EQ(shell_.window_state("pin-1")->width, 300);
  EXPECT_EQ(shell_.window_state("pin-1")->height, 16384) << "sizes from the page are capped";
  EXPECT_EQ(call("pin-1", "windows:set_size", R"({"width":"wide"})").kind, CommandReply::Kind::Error);
  // Arguments that do not parse give an error reply, so a malformed call is still settled.
  EXPECT_EQ(call("pin-1", "windows:set_title", "not json").kind, CommandReply::Kind::Error);
  EXPECT_EQ(call("pin-1", "windows:show").body, "null");
  EXPECT_TRUE(shell_.window_state("pin-1")->visible);
  EXPECT_EQ(call("pin-1", "windows:set_focus").body, "null");
  EXPECT_TRUE(shell_.window_state("pin-1")->focused);
  EXPECT_EQ(call("pin-1", "windows:hide").body, "null");
  EXPECT_FALSE(shell_.window_state("pin-1")->visible);
  EXPECT_EQ(call("pin-1", "windows:start_dragging").kind, CommandReply::Kind::Error);
  shell_.set_pointer_held("pin-1", true);
  EXPECT_EQ(call("pin-1", "windows:start_dragging").body, "null");
  // One drag, because the attempt made before the pointer was held must not be counted.
  EXPECT_EQ(shell_.drags("pin-1"), 1);
  const std::string monitors = call("edge-1", "windows:available_monitors").body;
  // Matches a piece of the reply's text, so it depends on the keys being written in alphabetical
  // order, height before width.
  EXPECT_NE(monitors.find(R"("size":{"height":1080,"width":1920})"), std::string::npos) << monitors;
  EXPECT_EQ(call("pin-1", "windows:close").body, "null");
  EXPECT_FALSE(shell_.has_window("pin-1"));
  EXPECT_TRUE(shell_.has_window("settings"));
}

// A page sizes its window in page pixels; the window is sized at the page's scale in force, zoom
// included: the click-through handle at 1.5 asks for 174 x 29 and needs 261 x 44, its Exit button whole.
TEST_F(PageCallsTest, APageSizesItsWindowAtItsOwnScale) {
  // The expected size is the page's size times the scale: 174 x 1.5 is 261, and 29 x 1.5 is 43.5,
  // which becomes 44. With a window scale of 2 it is 348 x 58.
  for (const auto& [toolkit, want] : {std::pair(ToolkitScale{1, 1.0}, std::pair(174, 29)),
                                      std::pair(ToolkitScale{1, 1.5}, std::pair(261, 44)),
                                      std::pair(ToolkitScale{2, 1.0}, std::pair(348, 58))}) {
    shell_.set_toolkit_scale(toolkit);
    WindowOptions options;
    options.label = "handle-1";
    ASSERT_TRUE(shell_.create_window(options));
    EXPECT_EQ(call("handle-1", "windows:set_size", R"({"width":174,"height":29})").body, "null");
    const auto state = shell_.window_state("handle-1");
    EXPECT_EQ(std::pair(state->width, state->height), want) << desktop_scale(toolkit);
    // Frees the label, since the next round makes a window of the same name under another scale.
    ASSERT_TRUE(shell_.close("handle-1"));
  }
}

// The rule for a window's three kinds of pixels, where the toolkit reaches the desktop's scale through
// its whole-number window scale, through the pages' DPI zoom, or through both.
TEST(WindowScale, EachWindowGetsTheZoomItsScaleNeedsBeyondTheToolkits) {
  // An asked scale of 0 means the desktop's own. In these rows the zoom is the scale divided by
  // window times text: {2, 2.0} already enlarges by 4, so a scale of 2 needs 0.5, and {2, 1.0}
  // asked for 1.5 needs 0.75. The last two rows give a zero in either toolkit value and still
  // expect 1.
  struct Case {
    ToolkitScale toolkit;
    double asked, scale, zoom;
  } const cases[] = {
      {{1, 1.0}, 0, 1.0, 1.0},   {{1, 1.5}, 0, 1.5, 1.0},    {{2, 1.0}, 0, 2.0, 1.0},
      {{2, 2.0}, 0, 2.0, 0.5},   {{1, 1.5}, 1.5, 1.5, 1.0},  {{1, 1.5}, 1.0, 1.0, 1.0 / 1.5},
      {{2, 1.0}, 1.5, 1.5, 0.75}, {{1, 0.0}, 0, 1.0, 1.0},   {{0, 1.0}, 0, 1.0, 1.0},
  };
  for (const Case& c : cases) {
    // The rows share the assertions below, so the trace tells which one failed.
    SCOPED_TRACE(std::to_string(c.toolkit.window) + " x " + std::to_string(c.toolkit.text) + " asked " +
                 std::to_string(c.asked));
    EXPECT_DOUBLE_EQ(page_scale_for(c.toolkit, c.asked), c.scale);
    EXPECT_DOUBLE_EQ(page_zoom(c.toolkit, c.asked), c.zoom);
  }
  EXPECT_EQ(toolkit_length(1081, {2, 1.0}), 540);
  // Half of 1 would vanish if rounded down as 1081 is to 540, but a length stays at least 1. The
  // page length 0.2 at 1.5, below, also comes out as 1.
  EXPECT_EQ(toolkit_length(1, {2, 1.0}), 1);
  EXPECT_EQ(physical_length(280, 1.5), 420);
  EXPECT_EQ(physical_from_page(0.2, 1.5), 1);
}

// A window that shows the live screen through a hole: a transparent page does it where a compositing
// manager runs, once no frozen picture is painted beneath it; without one the window is shaped round the
// hole (the picture beneath showing round it), and a compositor that comes back or a hole closed again
// gives the whole window back. Every page hears when the compositor comes and goes.
TEST_F(PageCallsTest, AHoleShowsTheScreenThroughAShapeWithoutACompositor) {
  // The shape is cut from the window's own size, so the rectangles expected further down follow
  // from 400 x 300.
  ASSERT_TRUE(shell_.resize("settings", 400, 300));
  const auto frozen = std::make_shared<const RgbaImage>(RgbaImage{400, 300, std::vector<std::uint8_t>(400 * 300 * 4)});
  ASSERT_TRUE(backdrop_.set("settings", frozen, 56));
  ASSERT_TRUE(show_screen_through(shell_, backdrop_, "settings", WindowRect{100, 50, 200, 100}));
  EXPECT_EQ(shell_.window_state("settings")->shape, std::nullopt) << "a compositor shows the hole itself";
  EXPECT_EQ(backdrop_.state("settings"), std::nullopt) << "the frozen picture would fill the hole";

  shell_.set_compositing(false);
  // Checked on pin-1, which has no hole: the change is told to windows it does not otherwise
  // concern.
  EXPECT_EQ(shell_.events_for("pin-1").back(), (fake::HostEvent{std::string(kCompositingChangedEvent), "false"}));
  // The picture has to be set again, because opening the hole under a compositor removed it.
  ASSERT_TRUE(backdrop_.set("settings", frozen, 56));
  ASSERT_TRUE(show_screen_through(shell_, backdrop_, "settings", WindowRect{100, 50, 200, 100}));
  // The window minus the hole in four strips: above it, 50 high; below it, from 50 + 100 = 150
  // down to 300; left of it, 100 wide; right of it, from 100 + 200 = 300 to 400. Their order is
  // part of the comparison.
  EXPECT_EQ(shell_.window_state("settings")->shape,
            (std::vector<WindowRect>{{0, 0, 400, 50}, {0, 150, 400, 150}, {0, 50, 100, 100}, {300, 50, 100, 100}}));
  EXPECT_NE(backdrop_.state("settings"), std::nullopt) << "round the hole the frozen picture stays";
  ASSERT_TRUE(show_screen_through(shell_, backdrop_, "settings", std::nullopt));
  EXPECT_EQ(shell_.window_state("settings")->shape, std::nullopt);

  // A hole at the window's edge, or beyond it, leaves only what is inside the window.
  EXPECT_EQ(shape_around(400, 300, {-20, 0, 120, 400}), (std::vector<WindowRect>{{100, 0, 300, 300}}));
  // The hole starts at 500, past the right edge at 400, so nothing is cut out. The window still
  // comes back as two rectangles, split at the hole's lower edge of 10, and together they cover it
  // fully.
  EXPECT_EQ(shape_around(400, 300, {500, 0, 10, 10}), (std::vector<WindowRect>{{0, 10, 400, 290}, {0, 0, 400, 10}}));
  EXPECT_FALSE(show_screen_through(shell_, backdrop_, "gone", WindowRect{0, 0, 1, 1}));
}

// What the capture page reads to span its overlay over a second screen: every monitor in physical
// pixels, in the shell's order, and a change of its window's scale factor.
TEST_F(PageCallsTest, PagesReadTheMonitorsAndHearOfTheirWindowsScaleChanging) {
  // The second monitor lies left of and above the first, so its negative coordinates must reach
  // the page unchanged, and the order is as given rather than by position.
  shell_.set_monitors({{"LEFT", 0, 0, 1920, 1080, 1.0}, {"RIGHT", -2560, -360, 2560, 1440, 1.5}});
  EXPECT_EQ(call("edge-1", "windows:available_monitors").body,
            R"([{"name":"LEFT","position":{"x":0,"y":0},"scaleFactor":1.0,"size":{"height":1080,"width":1920}},)"
            R"({"name":"RIGHT","position":{"x":-2560,"y":-360},"scaleFactor":1.5,"size":{"height":1440,"width":2560}}])");

  // Counted before the change, so the last check can show that this window was told nothing,
  // whatever it had heard earlier.
  const std::size_t before = shell_.events_for("pin-1").size();
  shell_.set_scale_factor("settings", 2);
  EXPECT_EQ(shell_.window_state("settings")->scale_factor, 2);
  EXPECT_EQ(shell_.events_for("settings").back(), (fake::HostEvent{std::string(kScaleChangedEvent), "2"}));
  const std::size_t heard = shell_.events_for("settings").size();
  shell_.set_scale_factor("settings", 2);
  EXPECT_EQ(shell_.events_for("settings").size(), heard) << "only a change is told";
  EXPECT_EQ(shell_.events_for("pin-1").size(), before) << "other windows keep their scale";
}

TEST_F(PageCallsTest, PageEventsReachEveryWindowOrTheOneTheyName) {
  EXPECT_EQ(call("settings", "events:emit", R"({"event":"appearance-changed","payload":{"choice":"dark"}})").body,
            "null");
  // The payload is compared as text: the object the page passed has to arrive as the same compact
  // JSON.
  const fake::HostEvent changed{"appearance-changed", R"({"choice":"dark"})"};
  for (const char* label : {"pin-1", "settings", "Settings", "edge-1"}) {
    ASSERT_FALSE(shell_.events_for(label).empty()) << label;
    EXPECT_EQ(shell_.events_for(label).back(), changed) << label << ", the sender included";
  }
  EXPECT_EQ(call("settings", "events:emit", R"({"event":"appearance-asked"})").body, "null");
  // An event sent without a payload arrives with null, so listeners get valid JSON either way.
  EXPECT_EQ(shell_.events_for("pin-1").back(), (fake::HostEvent{"appearance-asked", "null"}));

  EXPECT_EQ(call("settings", "events:emit_to", R"({"target":"edge-1","event":"ping","payload":1})").body, "null");
  EXPECT_EQ(shell_.events_for("edge-1").back(), (fake::HostEvent{"ping", "1"}));
  EXPECT_NE(shell_.events_for("pin-1").back().event, "ping");
  // A target that is none of the application's labels is refused before anything is sent.
  EXPECT_EQ(call("settings", "events:emit_to", R"({"target":"Settings","event":"ping"})").kind,
            CommandReply::Kind::Error);
  // The router passes on the shell's own error for a bad event name, word for word.
  EXPECT_EQ(call("settings", "events:emit", R"({"event":"bad name"})").body, kInvalidEventNameError);
  EXPECT_EQ(call("settings", "events:emit", R"({"payload":1})").kind, CommandReply::Kind::Error);
}

// The window's input shape as the X server holds it: the server decides each press by it.
std::vector<WindowRect> input_shape(std::uint64_t window) {
  std::vector<WindowRect> rects;
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return rects;
  int count = 0, ordering = 0;
  // The X Shape extension keeps the input region apart from the visible outline, and ShapeInput
  // asks for the former. The returned array belongs to the caller and must go back through XFree.
  if (XRectangle* got = XShapeGetRectangles(display, static_cast<::Window>(window), ShapeInput, &count, &ordering)) {
    for (int i = 0; i < count; ++i) rects.push_back({got[i].x, got[i].y, got[i].width, got[i].height});
    XFree(got);
  }
  XCloseDisplay(display);
  // The server chooses the order of the rectangles, so they are sorted by x; an expected list has
  // to be in ascending x as well.
  std::sort(rects.begin(), rects.end(), [](const WindowRect& a, const WindowRect& b) { return a.x < b.x; });
  return rects;
}

TEST(GtkWebviewInputShape, AWindowThatLetsClicksThroughStillTakesThemInsideWhatItKeeps) {
  if (std::string why = testing::gtk_unavailable(); !why.empty()) GTEST_SKIP() << why;
  testing::GtkShellParts parts;
  ShellSetup setup = testing::blank_page_setup();
  ASSERT_TRUE(parts.shell->start(std::move(setup)));
  WindowOptions options;
  options.label = "capture";
  options.width = 320;
  options.height = 200;
  options.decorations = false;
  options.focused = false;
  ASSERT_TRUE(parts.shell->create_window(options));
  const std::uint64_t window = parts.shell->native_handle("capture").value();

  const std::vector<WindowRect> kept = {{10, 20, 30, 40}, {100, 0, 5, 5}};
  // The kept areas are set before clicks pass through, so the next call has to apply areas stored
  // earlier. With the order reversed, that path would go untested.
  ASSERT_TRUE(parts.shell->set_input_kept("capture", kept));
  ASSERT_TRUE(parts.shell->set_ignore_cursor_events("capture", true));
  // The shape is read over a second connection with no loop run in between, so the shell must have
  // sent its change to the server before the setter returned.
  EXPECT_EQ(input_shape(window), kept);
  ASSERT_TRUE(parts.shell->set_input_kept("capture", {}));
  EXPECT_TRUE(input_shape(window).empty()) << "nothing kept: every press passes";
  ASSERT_TRUE(parts.shell->set_ignore_cursor_events("capture", false));
  // Taking clicks again restores the whole 320 x 200 window as one rectangle, not the last kept
  // list, which was empty.
  EXPECT_EQ(input_shape(window), (std::vector<WindowRect>{{0, 0, 320, 200}}));
}

}  // namespace
}  // namespace tovenix::platform
