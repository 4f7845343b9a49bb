// The save dialog: the path the user picks comes back, a cancel gives none, the same for the scripted
// fake and the GTK backend. On a desktop (scripts/desktop) the GTK dialog is really shown and answered
// through XTEST, as a user's keyboard would: Ctrl+A and a name in the name field, then Return, or
// Escape. The GTK dialog is watched from outside, as another X client sees it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/fake/fake_save_dialog.h"
#include "platform/linux/gtk_save_dialog.h"
#include "support/test_env.h"
#include "webview_shell_support.h"
#include "x11_desktop.h"

// The few GTK calls that read the dialog as this process's GTK sees it, declared by hand as their C
// interface defines them (the test programs do not see GTK's headers).
extern "C" {
struct TovenixGList {
  void* data;
  TovenixGList* next;
  TovenixGList* prev;
};
TovenixGList* gtk_window_list_toplevels();
void g_list_free(TovenixGList* list);
void g_free(void* memory);
const char* gtk_window_get_title(void* window);
int gtk_window_has_toplevel_focus(void* window);
char* gtk_file_chooser_get_current_name(void* chooser);
}

namespace tovenix::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Answer = Result<std::optional<fs::path>>;

SaveDialogOptions png_options(const fs::path& folder) {
  SaveDialogOptions options;
  options.title = "Save screenshot";
  options.filter_name = "PNG";
  options.filter_extension = "png";
  options.folder = folder;
  options.file_name = "Tovenix 2026-12-14 09-30-00.png";
  return options;
}

struct FakeBackend {
  static constexpr const char* kName = "Fake";
  static std::string unavailable() { return {}; }
  fake::FakeSaveDialog dialog;

  void will_choose(const fs::path& folder, const std::string& name) {
    dialog.answers.push_back(std::optional<fs::path>(folder / name));
  }
  void will_cancel() {}
  Answer ask(const SaveDialogOptions& options) { return dialog.ask(options); }
};

// The GTK dialog as a user meets it, watched through the window manager's view of the screen. While
// the dialog's own loop runs, a timer on the program's main loop (which that loop keeps serving) finds
// the dialog once it is the active window and plays the user's part; should it never become active,
// the timer closes the program's dialogs as a user's close button would, and says so.
class GtkBackend {
 public:
  static constexpr const char* kName = "Gtk";
  static std::string unavailable() { return testing::gtk_unavailable(); }

  GtkBackend() {
    auto loop = std::make_unique<linux::GlibMainLoop>();
    loop_ = loop.get();
    platform.main_loop = std::move(loop);
    auto folders = std::make_unique<fake::FakeFolders>();
    folders->paths.local_app_data = scratch.path() / "data";
    folders->paths.temp_root = scratch.path() / "tmp";
    platform.folders = std::move(folders);
  }
  ~GtkBackend() {
    platform.save_dialog.reset();
    platform.shell.reset();
    // Let WebKit finish tearing its views down before the next test makes its own.
    testing::pump_until(*loop_, [] { return false; }, 50ms);
  }

  // Makes the dialog service, after the shell when the test wants a parent window.
  void make_dialog() {
    platform.save_dialog = linux::make_save_dialog(platform);
    ASSERT_NE(platform.save_dialog, nullptr);
  }

  void will_choose(const fs::path&, const std::string& name) {
    when_shown([this, name](::Window) { type_name(name); });
  }
  void will_cancel() {
    when_shown([this](::Window) { key("Escape"); });
  }
  Answer ask(const SaveDialogOptions& options) {
    if (!platform.save_dialog) make_dialog();
    return platform.save_dialog->ask(options);
  }

  // Runs `act` with the dialog (the window titled `title`) once it is the active window and GTK has
  // seen it take the keyboard: keys pressed before then go to whichever window had it.
  void when_shown(std::function<void(::Window)> act, std::string title = "Save screenshot") {
    wait_for([this, title] { return title_of(active_window()) == title && has_keyboard(title); }, std::move(act));
  }

  // Types `name` over the name field's text and presses Return once the dialog holds that name. Keys the
  // field missed (a loaded machine can deliver them while the dialog is still settling its focus) are
  // typed again; Ctrl+A first makes a second typing replace whatever the first left.
  void type_name(const std::string& name) {
    const auto type = [this, name] {
      key("ctrl+a");
      for (char c : name) key(std::string(1, c));
    };
    type();
    auto typed_at = std::chrono::steady_clock::now();
    wait_for(
        [this, name, type, typed_at]() mutable {
          if (dialog_name() == name) return true;
          if (std::chrono::steady_clock::now() - typed_at > 3s) {
            type();
            typed_at = std::chrono::steady_clock::now();
          }
          return false;
        },
        [this](::Window) { key("Return"); });
  }

  // The name in the dialog's name field, as GTK holds it.
  std::string dialog_name(const std::string& title = "Save screenshot") {
    void* dialog = own_window(title);
    if (!dialog) return {};
    char* name = gtk_file_chooser_get_current_name(dialog);
    std::string text = name ? name : "";
    g_free(name);
    return text;
  }
  bool has_keyboard(const std::string& title) {
    void* window = own_window(title);
    return window && gtk_window_has_toplevel_focus(window);
  }
  // This process's GTK window titled `title`, or null.
  static void* own_window(const std::string& title) {
    void* found = nullptr;
    TovenixGList* toplevels = gtk_window_list_toplevels();
    for (TovenixGList* item = toplevels; item && !found; item = item->next) {
      const char* t = gtk_window_get_title(item->data);
      if (t && title == t) found = item->data;
    }
    g_list_free(toplevels);
    return found;
  }
  // Runs `act` with the active window once it is a window that another one titled `title` owns (a
  // question the dialog asks).
  void when_asked(std::function<void(::Window)> act, std::string title = "Save screenshot") {
    wait_for(
        [this, title] {
          ::Window owner = 0;
          const ::Window active = active_window();
          return active && XGetTransientForHint(other.display(), active, &owner) && title_of(owner) == title;
        },
        std::move(act));
  }

  // Presses a key (X key symbol names: a letter, "Return", "Escape", "ctrl+a", or ".") through XTEST.
  void key(const std::string& name) {
    std::string keysym_name = name == "." ? "period" : name;
    bool control = false;
    if (keysym_name.starts_with("ctrl+")) {
      control = true;
      keysym_name = keysym_name.substr(5);
    }
    ::Display* x = other.display();
    const KeyCode code = XKeysymToKeycode(x, XStringToKeysym(keysym_name.c_str()));
    const KeyCode ctrl = XKeysymToKeycode(x, XK_Control_L);
    ASSERT_NE(code, 0) << name;
    if (control) XTestFakeKeyEvent(x, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XTestFakeKeyEvent(x, code, False, CurrentTime);
    if (control) XTestFakeKeyEvent(x, ctrl, False, CurrentTime);
    XSync(x, False);
  }

  ::Window active_window() { return window_property(other.root(), "_NET_ACTIVE_WINDOW").value_or(0); }
  std::string title_of(::Window window) {
    if (!window) return {};
    std::string title;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(other.display(), window, atom("_NET_WM_NAME"), 0, 1024, False, atom("UTF8_STRING"), &type,
                           &format, &count, &remaining, &data) == Success &&
        data && format == 8) {
      title.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    return title;
  }
  bool has_state(::Window window, const char* state) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(other.display(), window, atom("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &remaining, &data) == Success &&
        data && format == 32) {
      const auto* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == atom(state);
    }
    if (data) XFree(data);
    return found;
  }

  tovenix::testing::TempDir scratch;
  Platform platform;
  testing::OtherClient other;
  bool gave_up = false;

 private:
  void wait_for(std::function<bool()> ready, std::function<void(::Window)> act) {
    // Generous: a loaded two-core machine can take many seconds to build and show a file dialog.
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, ready = std::move(ready), act = std::move(act), give_up, weak = std::weak_ptr(poll)] {
      if (ready()) return act(active_window());
      if (std::chrono::steady_clock::now() > give_up) close_own_windows();
      if (auto again = weak.lock()) (void)loop_->post_after(20ms, [again] { (*again)(); });
    };
    polls_.push_back(poll);
    (void)loop_->post_after(20ms, [poll] { (*poll)(); });
  }

  // Asks every window of this process to close, the way a window's close button does.
  void close_own_windows() {
    gave_up = true;
    ::Display* x = other.display();
    for (::Window window : client_windows()) {
      if (window_property(window, "_NET_WM_PID", XA_CARDINAL) != static_cast<unsigned long>(getpid())) continue;
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = atom("WM_PROTOCOLS");
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(x, window, False, NoEventMask, &event);
    }
    // A dialog that kept the keyboard but not its window list entry (or that lost the typed name on a
    // loaded machine) still answers Escape: the test then fails on `gave_up` instead of hanging.
    key("Escape");
    XSync(x, False);
  }

  std::vector<::Window> client_windows() {
    std::vector<::Window> windows;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(other.display(), other.root(), atom("_NET_CLIENT_LIST"), 0, 1024, False, XA_WINDOW, &type,
                           &format, &count, &remaining, &data) == Success &&
        data && format == 32) {
      const auto* ids = reinterpret_cast<const ::Window*>(data);
      windows.assign(ids, ids + count);
    }
    if (data) XFree(data);
    return windows;
  }

  std::optional<unsigned long> window_property(::Window window, const char* name, Atom kind = XA_WINDOW) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(other.display(), window, atom(name), 0, 1, False, kind, &type, &format, &count, &remaining,
                           &data) == Success &&
        data && format == 32 && count == 1) {
      value = *reinterpret_cast<const unsigned long*>(data);
    }
    if (data) XFree(data);
    return value;
  }
  Atom atom(const char* name) { return XInternAtom(other.display(), name, False); }

  linux::GlibMainLoop* loop_;
  std::vector<std::shared_ptr<std::function<void()>>> polls_;
};

struct BackendNames {
  template <class T>
  static std::string GetName(int) {
    return T::kName;
  }
};

template <class Backend>
class SaveDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = Backend::unavailable(); !why.empty()) GTEST_SKIP() << why;
    backend_ = std::make_unique<Backend>();
  }
  tovenix::testing::TempDir folder_;
  std::unique_ptr<Backend> backend_;
};

using Backends = ::testing::Types<FakeBackend, GtkBackend>;
TYPED_TEST_SUITE(SaveDialogTest, Backends, BackendNames);

TYPED_TEST(SaveDialogTest, TheChosenPathComesBack) {
  this->backend_->will_choose(this->folder_.path(), "chosen.png");
  SaveDialogOptions options = png_options(this->folder_.path());
  options.parent_label = "no-such-window";  // an unknown parent leaves the dialog without one
  const Answer answer = this->backend_->ask(options);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->value_or(""), this->folder_.path() / "chosen.png");
}

TYPED_TEST(SaveDialogTest, ACancelGivesNoPath) {
  this->backend_->will_cancel();
  const Answer answer = this->backend_->ask(png_options(this->folder_.path()));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, std::nullopt);
}

class GtkSaveDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = testing::gtk_unavailable(); !why.empty()) GTEST_SKIP() << why;
    backend_ = std::make_unique<GtkBackend>();
  }
  tovenix::testing::TempDir folder_;
  std::unique_ptr<GtkBackend> backend_;
};

// The dialog (found by its title) belongs to the window named by its label and is modal to it; Return
// accepts the proposed name in the start folder.
TEST_F(GtkSaveDialog, TheDialogIsModalToItsWindowAndProposesTheNameInTheFolder) {
  Platform& platform = backend_->platform;
  platform.shell = linux::make_webview_shell(platform);
  ASSERT_NE(platform.shell, nullptr);
  ShellSetup setup = testing::blank_page_setup();
  ASSERT_TRUE(platform.shell->start(std::move(setup)));
  WindowOptions window;
  window.label = "capture";
  window.width = 320;
  window.height = 200;
  ASSERT_TRUE(platform.shell->create_window(window));
  const std::optional<std::uint64_t> parent_id = platform.shell->native_handle("capture");
  ASSERT_TRUE(parent_id);
  backend_->make_dialog();

  ::Window parent = 0;
  bool modal = false;
  backend_->when_shown([&](::Window shown) {
    XGetTransientForHint(backend_->other.display(), shown, &parent);
    modal = backend_->has_state(shown, "_NET_WM_STATE_MODAL");
    backend_->key("Return");
  });
  SaveDialogOptions options = png_options(folder_.path());
  options.parent_label = "capture";
  const Answer answer = platform.save_dialog->ask(options);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_FALSE(backend_->gave_up);
  EXPECT_EQ(answer->value_or(""), folder_.path() / options.file_name);
  EXPECT_EQ(parent, *parent_id);
  EXPECT_TRUE(modal);
}

// Typing the name of a file that exists asks before replacing it; agreeing gives that file's path.
TEST_F(GtkSaveDialog, AnExistingFileIsChosenOnlyAfterTheUserAgrees) {
  std::ofstream(folder_.path() / "taken.png") << "earlier";
  bool asked = false;
  backend_->will_choose(folder_.path(), "taken.png");
  backend_->when_asked([&](::Window) {
    asked = true;
    backend_->key("Return");  // the question's default answer replaces the file
  });
  const Answer answer = backend_->ask(png_options(folder_.path()));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(backend_->gave_up);
  EXPECT_EQ(answer->value_or(""), folder_.path() / "taken.png");
}

TEST_F(GtkSaveDialog, OtherThreadsAreRefused) {
  backend_->make_dialog();
  SaveDialog& dialog = *backend_->platform.save_dialog;
  const Answer got = std::async(std::launch::async, [&] { return dialog.ask(png_options("/tmp")); }).get();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "the save dialog is shown only on the main thread");
}

}  // namespace
}  // namespace tovenix::platform
