// The GTK shell with real pages under a desktop: the bridge as a page sees it (replies as JSON, bytes and
// errors, host events, the page's own events and window operations), the refusals that keep other
// callers out, the file protocol with ranges, and the embedded page itself.
//
// Each test page reports what it saw by calling commands named "report_<what>" whose arguments are the
// JSON of the value, so the checks below compare JSON texts.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <mutex>
#include <thread>

#include "frontend/capabilities.h"
#include "frontend/embedded_assets.h"
#include "frontend/file_scope.h"
#include "frontend/shell_commands.h"
#include "webview_shell_support.h"

// Last: Xlib's macros would rewrite names in the headers above.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#undef Status

namespace tovenix::platform {
namespace {

using std::chrono::milliseconds;

// The scenarios, chosen by the window's label.
constexpr std::string_view kTestPage = R"HTML(<!doctype html>
<html><head><meta charset="UTF-8"><title>test</title></head><body><script>
const bridge = window.__TOVENIX__;
const report = (what, value) => bridge.invoke('report_' + what, value === undefined ? null : value);
const failure = (promise) => promise.then(() => 'resolved', (error) => ({ type: typeof error, text: String(error) }));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The bridge calls the page's fetch, so the page can see how each reply travelled.
const replyTypes = {};
const plainFetch = window.fetch;
window.fetch = (address, init) => plainFetch(address, init).then((response) => {
  replyTypes[String(address).split('/').pop()] = response.headers.get('Content-Type');
  return response;
});
const bigBytes = async (command = 'big') => {
  const reply = await bridge.invoke(command, {});
  const big = new Uint8Array(reply);
  let sum = 0;
  for (const value of big) sum = (sum + value) % 65521;
  return { buffer: reply instanceof ArrayBuffer, length: big.length, sum, type: replyTypes[command] };
};

const scenarios = {
  'pin-1': async () => {
    await report('label', bridge.label);
    await report('echo', await bridge.invoke('echo', { n: 7, text: 'h\u00e9llo \u4f60', list: [1, null] }));
    const bytes = await bridge.invoke('bytes', {});
    await report('bytes', { buffer: bytes instanceof ArrayBuffer, values: Array.from(new Uint8Array(bytes)) });
    await report('big', await bigBytes());
    // Two at once: each call gets its own bytes.
    const [plain, shifted] = await Promise.all([bigBytes('big'), bigBytes('big_shifted')]);
    await report('big_pair', [plain.sum, shifted.sum]);
    await report('later', await bridge.invoke('later', {}));
    await report('unknown', await failure(bridge.invoke('nope', {})));
    await report('dropped', await failure(bridge.invoke('drop', {})));
    await report('refused', await failure(bridge.invoke('windows:set_position', { x: 1, y: 1 })));
    await report('bad_event', await failure(bridge.listen('bad name', () => {})));
    await bridge.listen('ping', (event) => report('ping', event));
    await bridge.listen('echoed', (event) => report('echoed', event));
    await bridge.emit('echoed', { from: bridge.label });
    await bridge.setTitle('From the page');
    await bridge.setSize(321, 234);
    await report('listening', true);
  },
  'pin-2': async () => {
    await report('big', await bigBytes());
    await report('big_again', await bigBytes());
  },
  'tips-1': async () => {
    const post = (headers) =>
      fetch('tovenix-ipc://localhost/echo', { method: 'POST', headers, body: '{}' })
        .then(async (response) => ({ status: response.status, text: await response.text() }));
    await report('no_key', await post({ 'Content-Type': 'application/json' }));
    await report('wrong_key', await post({ 'Content-Type': 'application/json', 'Tovenix-Invoke-Key': '00' }));
    await report('opened', window.open('tovenix://localhost/index.html') === null);
    window.location.href = 'https://example.com/';
    await sleep(500);
    await report('after_navigation', window.location.href);
  },
  // Notes the input it gets and the host's "ping", in the order they come. WebKit hands a page its
  // keys and its pointer events through queues of their own, so only each kind keeps its order.
  'capture': async () => {
    const seen = [];
    const note = (what) => {
      seen.push(what);
      report('seen', { first: seen[0], keys: seen.filter((s) => s.startsWith('key')), count: seen.length });
    };
    window.addEventListener('keydown', (event) => note('key ' + event.key));
    window.addEventListener('mousedown', (event) => {
      note('press');
      report('pressed_at', [event.clientX, event.clientY]);
    });
    await bridge.listen('ping', () => note('ping'));
    await report('listening', true);
  },
  'edge-1': async () => {
    const paths = await bridge.invoke('paths', {});
    const get = async (path, range) => {
      const response = await fetch(bridge.convertFileSrc(path), range ? { headers: { Range: range } } : {});
      const bytes = new Uint8Array(await response.arrayBuffer());
      return { status: response.status, length: bytes.length, first: bytes.length ? bytes[0] : null,
               range: response.headers.get('Content-Range') };
    };
    await report('whole', await get(paths.inside));
    await report('part', await get(paths.inside, 'bytes=10-19'));
    await report('unsatisfiable', await get(paths.inside, 'bytes=5000-'));
    await report('outside', await get(paths.outside));
  },
};
(scenarios[bridge.label] || (() => report('no_scenario', bridge.label)))().catch((error) =>
  report('error', String(error)));
</script></body></html>
)HTML";

class GtkWebviewPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = testing::gtk_unavailable(); !why.empty()) GTEST_SKIP() << why;
    parts_ = std::make_unique<testing::GtkShellParts>();
  }

  void TearDown() override {
    for (std::thread& worker : workers_) worker.join();
    parts_.reset();
  }

  void start(std::shared_ptr<const PageAssets> assets) {
    ShellSetup setup;
    setup.data_folder_name = "com.tovenix.test";
    setup.assets = std::move(assets);
    const fake::FakeFolders& folders = parts_->folders;
    setup.files =
        std::make_shared<frontend::FileScope>("$TEMP/tovenix-record/*", [&folders] { return folders.private_temp(); });
    setup.commands = frontend::route_page_commands(
        std::make_shared<const frontend::AccessTable>(frontend::build_access_table()), *parts_->shell,
        [this](CommandCall call, Responder respond) { answer(std::move(call), std::move(respond)); });
    ASSERT_TRUE(parts_->shell->start(std::move(setup)));
  }

  // The test's own commands, as the program's dispatcher would answer them.
  void answer(CommandCall call, Responder respond) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
      if (call.name.starts_with("report_")) reports_[call.name.substr(7)] = call.args_json;
    }
    if (call.name.starts_with("report_") || call.name == "get_language") {
      return respond(CommandReply::json(call.name == "get_language" ? R"({"language":"en","choices":[],"chosen":false})"
                                                                    : "null"));
    }
    if (call.name == "echo") return respond(CommandReply::json(call.args_json));
    if (call.name == "bytes") return respond(CommandReply::bytes(std::string("\x00\x01\x7f\x80\xff", 5)));
    if (call.name == "big") return respond(CommandReply::bytes(big_reply()));
    if (call.name == "big_shifted") {
      workers_.emplace_back([respond] { respond(CommandReply::bytes(big_reply(1))); });
      return;
    }
    if (call.name == "paths") return respond(CommandReply::json(paths_json_));
    if (call.name == "drop") return;
    if (call.name == "later") {
      workers_.emplace_back([respond] {
        std::this_thread::sleep_for(milliseconds(50));
        respond(CommandReply::json(R"("from a worker")"));
      });
      return;
    }
    respond(CommandReply::error("Command " + call.name + " not found"));
  }

  static std::string big_reply(unsigned shift = 0) {
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + shift) % 256);
    return bytes;
  }

  static std::string big_report(std::string_view type) {
    return R"({"buffer":true,"length":3145745,"sum":)" + std::to_string(checksum(big_reply())) + R"(,"type":")" +
           std::string(type) + "\"}";
  }

  static unsigned checksum(const std::string& bytes) {
    unsigned sum = 0;
    for (unsigned char b : bytes) sum = (sum + b) % 65521;
    return sum;
  }

  void open(const std::string& label, const std::string& web_process = "", bool page_later = false) {
    WindowOptions options;
    options.label = label;
    options.web_process = web_process;
    options.page_later = page_later;
    options.title = label;
    options.width = 400;
    options.height = 300;
    ASSERT_TRUE(parts_->shell->create_window(options));
  }

  bool page_ran(const std::string& label) {
    return testing::pump_until(parts_->loop, [&] {
      for (const CommandCall& call : calls()) {
        if (call.window_label == label) return true;
      }
      return false;
    });
  }

  std::optional<std::string> report(const std::string& what) {
    std::lock_guard lock(mutex_);
    auto found = reports_.find(what);
    if (found == reports_.end()) return std::nullopt;
    return found->second;
  }

  bool wait_for_report(const std::string& what) {
    return testing::pump_until(parts_->loop, [&] { return report(what).has_value(); });
  }

  // What the page reported so far, for a failure message.
  std::string reported() {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& [what, json] : reports_) out += what + "=" + json + "\n";
    return out;
  }

  std::vector<CommandCall> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  std::unique_ptr<testing::GtkShellParts> parts_;
  std::mutex mutex_;
  std::vector<CommandCall> calls_;
  std::map<std::string, std::string> reports_;
  std::vector<std::thread> workers_;
  std::string paths_json_;
};

TEST_F(GtkWebviewPageTest, ThePageCallsCommandsAndHearsEvents) {
  start(std::make_shared<testing::OnePage>(std::string(kTestPage)));
  open("pin-1");
  ASSERT_TRUE(wait_for_report("listening")) << "the page did not finish its calls; it reported " << reported();

  EXPECT_EQ(report("label"), R"("pin-1")");
  EXPECT_EQ(report("echo"), R"({"n":7,"text":"héllo 你","list":[1,null]})");
  EXPECT_EQ(report("bytes"), R"({"buffer":true,"values":[0,1,127,128,255]})");
  // Large enough for the web-process extension, which hands the bytes over before the reply's ticket.
  EXPECT_EQ(report("big"), big_report("application/x-tovenix-bytes-ticket"));
  EXPECT_EQ(report("big_pair"),
            "[" + std::to_string(checksum(big_reply())) + "," + std::to_string(checksum(big_reply(1))) + "]");
  EXPECT_EQ(report("later"), R"("from a worker")");
  EXPECT_EQ(report("unknown"), R"({"type":"string","text":"Command nope not found"})");
  EXPECT_EQ(report("dropped"), R"({"type":"string","text":"the command gave no reply"})");
  EXPECT_EQ(report("refused"),
            R"({"type":"string","text":"command windows:set_position is not allowed in window \"pin-1\""})");
  EXPECT_EQ(report("bad_event"), R"({"type":"string","text":")" + std::string(kInvalidEventNameError) + "\"}");
  for (const CommandCall& call : calls()) EXPECT_EQ(call.window_label, "pin-1") << call.name;

  // The page's own event came back to it through the host.
  ASSERT_TRUE(wait_for_report("echoed"));
  EXPECT_EQ(report("echoed"), R"({"event":"echoed","payload":{"from":"pin-1"}})");
  // A host event reaches the listener with its payload.
  // U+2028 ends a line in older script grammars; it must not break the delivery.
  const std::string separator = "\xE2\x80\xA8";
  ASSERT_TRUE(parts_->shell->emit_to("pin-1", "ping", R"({"a":[1,2],"b":")" + separator + "\"}"));
  ASSERT_TRUE(wait_for_report("ping"));
  EXPECT_EQ(report("ping"), R"({"event":"ping","payload":{"a":[1,2],"b":")" + separator + "\"}}");

  // Window operations of the page act on its window.
  auto state = [&] { return *parts_->shell->window_state("pin-1"); };
  EXPECT_EQ(state().title, "From the page");
  EXPECT_TRUE(testing::pump_until(
      parts_->loop, [&] { return state().width == 321 * state().scale_factor; }, milliseconds(5000)))
      << state().width;
}

// The web processes this test's shell started that still run (WebKit names them in /proc).
int web_processes() {
  int count = 0;
  const std::string parent = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...: the name may hold spaces, so read from its closing parenthesis.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || line.find("(WebKitWebProces") == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    count += ppid == parent;
  }
  return count;
}

// A window that holds its input hands the user's keys and presses to its page only when it lets go:
// after what the host told the page meanwhile, and the keys in the order they came.
TEST_F(GtkWebviewPageTest, HeldInputReachesThePageInOrderWhenLetGo) {
  start(std::make_shared<testing::OnePage>(std::string(kTestPage)));
  open("capture");
  linux::GtkWebviewShell& shell = *parts_->shell;
  ASSERT_TRUE(shell.focus("capture"));
  ASSERT_TRUE(wait_for_report("listening")) << reported();
  ASSERT_TRUE(testing::pump_until(parts_->loop, [&] { return shell.window_state("capture")->focused; }));
  const std::optional<WindowState> window = shell.window_state("capture");

  ASSERT_TRUE(shell.hold_input("capture", true));
  ::Display* user = XOpenDisplay(nullptr);
  ASSERT_NE(user, nullptr);
  for (const KeySym key : {XK_a, XK_b}) {
    XTestFakeKeyEvent(user, XKeysymToKeycode(user, key), True, CurrentTime);
    XTestFakeKeyEvent(user, XKeysymToKeycode(user, key), False, CurrentTime);
  }
  XTestFakeMotionEvent(user, -1, window->x + window->width / 2, window->y + window->height / 2, CurrentTime);
  XTestFakeButtonEvent(user, 1, True, CurrentTime);
  XTestFakeButtonEvent(user, 1, False, CurrentTime);
  XSync(user, False);
  XCloseDisplay(user);
  // The server has sent the events on by the time it answers the round trip above; the shell's loop
  // reads them meanwhile. Without the hold they reach the page before the host's ping below.
  testing::pump_until(parts_->loop, [] { return false; }, milliseconds(300));
  ASSERT_TRUE(shell.emit_to("capture", "ping", "null"));
  ASSERT_TRUE(shell.hold_input("capture", false));

  const std::string expected = R"({"first":"ping","keys":["key a","key b"],"count":4})";
  EXPECT_TRUE(testing::pump_until(parts_->loop, [&] { return report("seen") == expected; })) << reported();
}

// A hand is quicker than the window manager: a window that holds its input while it is not yet where
// it was put (parked one pixel large off the screen, as the capture overlay waits) takes the press that
// comes meanwhile, which would otherwise land on whatever lay beneath, and hands it to its page once it
// is in place and lets go, at the place on the screen where it came.
TEST_F(GtkWebviewPageTest, APressBeforeTheWindowIsInPlaceReachesThePageWhereItCame) {
  start(std::make_shared<testing::OnePage>(std::string(kTestPage)));
  open("capture");
  linux::GtkWebviewShell& shell = *parts_->shell;
  ASSERT_TRUE(wait_for_report("listening")) << reported();
  ASSERT_TRUE(shell.set_decorations("capture", false));  // the page's corner is the window's
  ASSERT_TRUE(shell.resize("capture", 1, 1));
  ASSERT_TRUE(shell.place("capture", -16000, -16000));
  ASSERT_TRUE(shell.set_invisible("capture", true));
  testing::pump_until(parts_->loop, [] { return false; }, milliseconds(300));

  ASSERT_TRUE(shell.hold_input("capture", true));
  ::Display* user = XOpenDisplay(nullptr);
  ASSERT_NE(user, nullptr);
  XTestFakeMotionEvent(user, -1, 150, 120, CurrentTime);
  XTestFakeButtonEvent(user, 1, True, CurrentTime);
  XTestFakeButtonEvent(user, 1, False, CurrentTime);
  XSync(user, False);
  XCloseDisplay(user);
  testing::pump_until(parts_->loop, [] { return false; }, milliseconds(300));
  ASSERT_TRUE(shell.resize("capture", 400, 300));
  ASSERT_TRUE(shell.place("capture", 0, 0));
  ASSERT_TRUE(shell.set_invisible("capture", false));
  ASSERT_TRUE(shell.hold_input("capture", false));

  EXPECT_TRUE(testing::pump_until(parts_->loop, [&] { return report("pressed_at") == "[150,120]"; }))
      << reported();
}

// The grab of a window not in place yet lasts a short while at most, even when the main thread stalls
// right after it began: the desktop gets its pointer back at the grab's limit, while the main loop does
// not run (another client can take the pointer then), not only once the program runs again.
TEST_F(GtkWebviewPageTest, AGrabEndsAtItsLimitWhileTheMainThreadStalls) {
  start(std::make_shared<testing::OnePage>(std::string(kTestPage)));
  open("capture");
  linux::GtkWebviewShell& shell = *parts_->shell;
  ASSERT_TRUE(wait_for_report("listening")) << reported();
  ASSERT_TRUE(shell.set_decorations("capture", false));
  ASSERT_TRUE(shell.resize("capture", 1, 1));
  ASSERT_TRUE(shell.place("capture", -16000, -16000));
  ASSERT_TRUE(shell.set_invisible("capture", true));
  testing::pump_until(parts_->loop, [] { return false; }, milliseconds(300));

  ASSERT_TRUE(shell.hold_input("capture", true));
  ::Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const auto try_grab = [other] {
    return XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                        None, CurrentTime);
  };
  ASSERT_EQ(try_grab(), AlreadyGrabbed) << "the window did not hold the pointer";
  // From here the main thread stalls: the loop does not run until the check is over. The limit is two
  // seconds; a loaded machine may take longer to act on it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  int status = try_grab();
  while (status != GrabSuccess && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(20));
    status = try_grab();
  }
  EXPECT_EQ(status, GrabSuccess) << "the desktop's pointer stayed held while the main thread stalled";
  XUngrabPointer(other, CurrentTime);
  XCloseDisplay(other);
}

// The server reports every pointer event to the window that holds the pointer until it has taken the
// grab's end in, and the toolkit hands such an event to the window as a whole, which does nothing with
// it. On a busy machine the press that begins a drag is read only after the hold was let go: it reaches
// the page all the same, where it came.
TEST_F(GtkWebviewPageTest, APressTheGrabTookReachesThePageAfterTheHoldWasLetGo) {
  start(std::make_shared<testing::OnePage>(std::string(kTestPage)));
  open("capture");
  linux::GtkWebviewShell& shell = *parts_->shell;
  ASSERT_TRUE(wait_for_report("listening")) << reported();
  ASSERT_TRUE(shell.set_decorations("capture", false));  // the page's corner is the window's
  ASSERT_TRUE(shell.resize("capture", 400, 300));
  ASSERT_TRUE(shell.place("capture", 0, 0));
  testing::pump_until(parts_->loop, [] { return false; }, milliseconds(300));
  ASSERT_TRUE(shell.hold_input("capture", true));
  ASSERT_TRUE(shell.hold_input("capture", false));

  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* whole = gdk_x11_window_lookup_for_display(display, *shell.native_handle("capture"));
  ASSERT_NE(whole, nullptr);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(whole));
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = event->button.x_root = 150;
    event->button.y = event->button.y_root = 120;
    event->button.button = 1;
    gdk_event_set_device(event, pointer);
    gdk_event_set_source_device(event, pointer);
    gdk_event_put(event);
    gdk_event_free(event);
  }

  EXPECT_TRUE(testing::pump_until(parts_->loop, [&] { return report("pressed_at") == "[150,120]"; }))
      << reported();
}

// Only the primary button's presses and releases that reach the view count, held ones once let go.
TEST_F(GtkWebviewPageTest, CountsThePrimaryButtonChangesHandedToThePage) {
  start(std::make_shared<testing::OnePage>(std::string(kTestPage)));
  open("capture");
  linux::GtkWebviewShell& shell = *parts_->shell;
  ASSERT_TRUE(shell.focus("capture"));
  ASSERT_TRUE(wait_for_report("listening")) << reported();
  const std::optional<WindowState> window = shell.window_state("capture");
  ASSERT_EQ(window->primary_button_changes, 0u);

  ASSERT_TRUE(shell.hold_input("capture", true));
  ::Display* user = XOpenDisplay(nullptr);
  ASSERT_NE(user, nullptr);
  XTestFakeMotionEvent(user, -1, window->x + window->width / 2, window->y + window->height / 2, CurrentTime);
  for (const unsigned button : {1u, 3u, 1u}) {
    XTestFakeButtonEvent(user, button, True, CurrentTime);
    XTestFakeButtonEvent(user, button, False, CurrentTime);
  }
  XSync(user, False);
  XCloseDisplay(user);
  testing::pump_until(parts_->loop, [] { return false; }, milliseconds(300));
  EXPECT_EQ(shell.window_state("capture")->primary_button_changes, 0u) << "held input is not handed to the page";
  ASSERT_TRUE(shell.hold_input("capture", false));
  EXPECT_EQ(shell.window_state("capture")->primary_button_changes, 4u);
}

// A drag the page asks for once the pointer has gone some way (a pin's) starts from where the primary
// button went down on the page, which the window tells while the button is held.
TEST_F(GtkWebviewPageTest, ThePrimaryPressIsWhereTheButtonWentDownWhileItIsHeld) {
  start(std::make_shared<testing::OnePage>(std::string(kTestPage)));
  open("capture");
  linux::GtkWebviewShell& shell = *parts_->shell;
  ASSERT_TRUE(wait_for_report("listening")) << reported();
  const std::optional<WindowState> window = shell.window_state("capture");
  ASSERT_FALSE(window->primary_press);
  const PressPoint pressed{window->x + window->width / 2, window->y + window->height / 2};

  ::Display* user = XOpenDisplay(nullptr);
  ASSERT_NE(user, nullptr);
  XTestFakeMotionEvent(user, -1, pressed.x, pressed.y, CurrentTime);
  XTestFakeButtonEvent(user, 1, True, CurrentTime);
  XTestFakeMotionEvent(user, -1, pressed.x + 30, pressed.y + 12, CurrentTime);
  XSync(user, False);
  const auto press = [&] { return shell.window_state("capture")->primary_press; };
  EXPECT_TRUE(testing::pump_until(parts_->loop, [&] { return press().has_value(); }));
  EXPECT_EQ(press(), pressed) << "where the button went down, not where the pointer is now";
  XTestFakeButtonEvent(user, 1, False, CurrentTime);
  XSync(user, False);
  XCloseDisplay(user);
  EXPECT_TRUE(testing::pump_until(parts_->loop, [&] { return !press().has_value(); })) << "released: none";
}

TEST_F(GtkWebviewPageTest, ViewsOfOneWebProcessShareItAndItEndsWithTheLastOfThem) {
  start(std::make_shared<testing::OnePage>(std::string(kTestPage)));
  open("tips-2");
  ASSERT_TRUE(page_ran("tips-2"));
  const int main_only = web_processes();
  ASSERT_GE(main_only, 1);

  open("pin-7", "pins");
  open("pin-8", "pins");
  ASSERT_TRUE(page_ran("pin-7"));
  ASSERT_TRUE(page_ran("pin-8"));
  EXPECT_EQ(web_processes(), main_only + 1);

  ASSERT_TRUE(parts_->shell->close("pin-7"));
  ASSERT_TRUE(parts_->shell->close("pin-8"));
  EXPECT_TRUE(testing::pump_until(parts_->loop, [&] { return web_processes() == main_only; }, milliseconds(10000)))
      << web_processes() << " web processes after the group's last view closed";
  EXPECT_TRUE(parts_->shell->has_window("tips-2"));
}

// A window made without its page costs no web process while it waits, shown or not; loading its page
// starts one, once. (Alone: once a page has loaded, WebKit may start a spare process for the next.)
TEST_F(GtkWebviewPageTest, AWindowWhosePageComesLaterStartsItsWebProcessOnlyThen) {
  start(std::make_shared<testing::OnePage>(std::string(kTestPage)));
  open("capture", "capture", true);
  ASSERT_TRUE(parts_->shell->show("capture"));
  testing::pump_until(parts_->loop, [] { return false; }, milliseconds(1000));
  EXPECT_EQ(web_processes(), 0);
  EXPECT_FALSE(parts_->shell->window_state("capture")->page_loaded);

  ASSERT_TRUE(parts_->shell->load_page("capture"));
  ASSERT_TRUE(page_ran("capture"));
  EXPECT_TRUE(parts_->shell->window_state("capture")->page_loaded);
  ASSERT_TRUE(parts_->shell->load_page("capture"));  // loaded already: nothing happens
  EXPECT_EQ(web_processes(), 1);
}

// Without its private folder the program cannot put the extension anywhere WebKit may load it from;
// large replies then come through the protocol, with the same bytes.
TEST_F(GtkWebviewPageTest, LargeByteRepliesTakeTheProtocolWithoutTheExtension) {
  parts_->folders.paths.private_temp_error = "no private folder";
  start(std::make_shared<testing::OnePage>(std::string(kTestPage)));
  open("pin-2");
  ASSERT_TRUE(wait_for_report("big_again")) << reported();
  EXPECT_EQ(report("big"), big_report("application/octet-stream"));
  EXPECT_EQ(report("big_again"), big_report("application/octet-stream"));
}

TEST_F(GtkWebviewPageTest, CallsWithoutTheKeyAndNavigationAwayAreRefused) {
  start(std::make_shared<testing::OnePage>(std::string(kTestPage)));
  open("tips-1");
  ASSERT_TRUE(wait_for_report("after_navigation"));
  EXPECT_EQ(report("no_key"), R"({"status":403,"text":"the call does not carry the invoke key"})");
  EXPECT_EQ(report("wrong_key"), R"({"status":403,"text":"the call does not carry the invoke key"})");
  EXPECT_EQ(report("opened"), "true") << "no window opens from a page";
  EXPECT_EQ(report("after_navigation"), R"("tovenix://localhost/index.html")");
  for (const CommandCall& call : calls()) EXPECT_NE(call.name, "echo") << "a call without the key reached the handler";
}

TEST_F(GtkWebviewPageTest, TheFileProtocolServesTheScopeWithRanges) {
  const auto temp = parts_->folders.private_temp();
  ASSERT_TRUE(temp);
  std::filesystem::create_directories(*temp / "tovenix-record");
  const auto inside = *temp / "tovenix-record" / "tovenix-recording.mp4";
  const auto outside = *temp / "elsewhere.mp4";
  std::string content(1000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
  std::ofstream(inside, std::ios::binary) << content;
  std::ofstream(outside, std::ios::binary) << content;
  paths_json_ = R"({"inside":")" + inside.string() + R"(","outside":")" + outside.string() + "\"}";

  start(std::make_shared<testing::OnePage>(std::string(kTestPage)));
  open("edge-1");
  ASSERT_TRUE(wait_for_report("outside"));
  EXPECT_EQ(report("whole"), R"({"status":200,"length":1000,"first":0,"range":null})");
  EXPECT_EQ(report("part"), R"({"status":206,"length":10,"first":10,"range":"bytes 10-19/1000"})");
  EXPECT_EQ(report("unsatisfiable"), R"({"status":416,"length":21,"first":114,"range":"bytes */1000"})");
  EXPECT_EQ(report("outside"), R"({"status":403,"length":9,"first":102,"range":null})");
}

TEST_F(GtkWebviewPageTest, TheEmbeddedPageRunsWithTheBridge) {
  start(std::make_shared<const frontend::EmbeddedAssets>(frontend::embedded_assets()));
  open("settings");
  // The page runtime asks for the saved language as soon as the view mounts, with the label it read
  // from the bridge before any of its scripts ran.
  ASSERT_TRUE(testing::pump_until(parts_->loop, [&] {
    for (const CommandCall& call : calls()) {
      if (call.name == "get_language") return true;
    }
    return false;
  })) << "the embedded page made no call";
  for (const CommandCall& call : calls()) EXPECT_EQ(call.window_label, "settings");
}

}  // namespace
}  // namespace tovenix::platform
