#pragma once
// The in-memory desktop that handler tests run on: a main loop pumped by hand on a manual clock,
// folders and languages set by the test, and a single-instance guard shared through a session object.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_display.h"
#include "platform/fake/fake_hotkeys.h"
#include "platform/fake/fake_audio_capture.h"
#include "platform/fake/fake_launcher.h"
#include "platform/fake/fake_login_item.h"
#include "platform/fake/fake_update_transport.h"
#include "platform/fake/fake_input.h"
#include "platform/fake/fake_ocr.h"
#include "platform/fake/fake_pointer_motion.h"
#include "platform/fake/fake_save_dialog.h"
#include "platform/fake/fake_screen_stream.h"
#include "platform/fake/fake_tray.h"
#include "platform/fake/fake_webview_shell.h"
#include "platform/fake/fake_window_backdrop.h"
#include "platform/fake/fake_window_list.h"
#include "platform/platform.h"

namespace tovenix::platform::fake {

class FakeMainLoop final : public MainLoop {
 public:
  FakeMainLoop();

  Status post(Work work) override;
  Status post_after(std::chrono::milliseconds delay, Work work) override;
  // Runs due work; when none is due, moves the clock to the next timer. Returns the code of a quit,
  // or -1 once nothing at all is queued.
  int run() override;
  void quit(int code) override;
  void on_termination_request(Work handler) override;
  Clock::time_point now() const override;

  // Runs all due work, including work that falls due while pumping; returns how many pieces ran.
  // A quit does not stop the pump; it is kept for quit_code() and run().
  std::size_t pump();
  // Runs the first piece of due work only, so a test can stop between two pieces another thread posts
  // one after the other; false when nothing was due.
  bool pump_one();
  // Moves the clock forward by `delta`, running every timer at its own deadline, in order.
  void advance(std::chrono::milliseconds delta);
  // Acts as the session asking the program to end: queues the termination handler.
  void request_termination();

  // The code of the last quit that run() has not yet returned.
  std::optional<int> quit_code() const;
  // Work queued, due or not.
  std::size_t pending() const;

 private:
  struct Entry {
    Clock::time_point due;
    std::uint64_t seq;
    mutable Work work;  // moved out of the queue's top just before it is popped
  };
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const { return a.due != b.due ? a.due > b.due : a.seq > b.seq; }
  };

  void push_locked(Clock::time_point due, Work work);
  std::optional<Work> take_due();
  bool jump_to_next_deadline(std::optional<Clock::time_point> limit);

  mutable std::mutex mutex_;
  std::priority_queue<Entry, std::vector<Entry>, Later> queue_;
  std::uint64_t next_seq_ = 0;
  Clock::time_point now_;
  std::optional<int> quit_code_;
  Work termination_handler_;
};

class FakeFolders final : public Folders {
 public:
  struct Paths {
    std::optional<std::filesystem::path> roaming_app_data;
    std::optional<std::filesystem::path> local_app_data;
    std::optional<std::filesystem::path> state_home;
    std::optional<std::filesystem::path> pictures;
    std::optional<std::filesystem::path> profile;
    std::optional<std::filesystem::path> executable_dir;
    // The private temporary folder is made (0700) inside this one; without it private_temp() fails.
    std::filesystem::path temp_root;
    // When set, private_temp() fails with this text, as a refused folder would.
    std::optional<std::string> private_temp_error;
  };
  Paths paths;

  std::optional<std::filesystem::path> roaming_app_data() const override { return paths.roaming_app_data; }
  std::optional<std::filesystem::path> local_app_data() const override { return paths.local_app_data; }
  std::optional<std::filesystem::path> state_home() const override { return paths.state_home; }
  std::optional<std::filesystem::path> pictures() const override { return paths.pictures; }
  std::optional<std::filesystem::path> profile() const override { return paths.profile; }
  std::optional<std::filesystem::path> executable_dir() const override { return paths.executable_dir; }
  Result<std::filesystem::path> private_temp() const override;
};

class FakeLocale final : public Locale {
 public:
  std::vector<std::string> ui_languages;
  std::optional<std::string> region;
  std::optional<std::string> locale;

  std::vector<std::string> preferred_ui_languages() const override { return ui_languages; }
  std::optional<std::string> region_name() const override { return region; }
  std::optional<std::string> locale_name() const override { return locale; }
};

// One user session as the single-instance fakes see it. Fakes built on the same session object
// compete for one guard and reach one another's activation channel; fakes on different sessions
// never meet.
class FakeSession {
 public:
  // Every later claim fails with `error`, as when the guard cannot be created.
  void fail_claims(std::string error);
  // Breaks the activation channel: waiting and later wait() calls fail until a channel is reopened.
  void break_channel();
  bool guard_held() const;
  // Activations sent but not yet taken by a wait().
  std::size_t pending_activations() const;
  // Whether an activation channel is open (a forwarded activation would be received).
  bool channel_open() const;

 private:
  friend class FakeSingleInstance;
  friend class FakeActivationChannel;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  const void* guard_holder_ = nullptr;
  int open_channels_ = 0;
  bool broken_ = false;
  std::size_t pending_ = 0;
  std::optional<std::string> claim_error_;
};

class FakeActivationChannel final : public ActivationChannel {
 public:
  explicit FakeActivationChannel(std::shared_ptr<FakeSession> session);
  ~FakeActivationChannel() override;
  Status wait() override;

 private:
  std::shared_ptr<FakeSession> session_;
};

// One launch's view of the guard. Activations are queued in the session while its channel is open
// and lost while none is.
class FakeSingleInstance final : public SingleInstance {
 public:
  explicit FakeSingleInstance(std::shared_ptr<FakeSession> session);
  ~FakeSingleInstance() override;  // a holder lets go of the guard, as its process would by ending
  FakeSingleInstance(const FakeSingleInstance&) = delete;
  FakeSingleInstance& operator=(const FakeSingleInstance&) = delete;

  Result<Claim> claim() override;
  bool forward_activation() override;
  Result<std::unique_ptr<ActivationChannel>> open_activation_channel() override;

 private:
  std::shared_ptr<FakeSession> session_;
};

// A platform made of fakes, with typed pointers for the test to drive them. The pointers stay valid
// while the services they point to live, also after the platform's members are moved elsewhere.
struct FakeDesktop {
  // With a `root`, the folders are laid out beneath it (not created) and the private temporary
  // folder is made there. Pass a shared `session` to put two desktops in one user session.
  explicit FakeDesktop(std::filesystem::path root = {},
                       std::shared_ptr<FakeSession> session = std::make_shared<FakeSession>());

  std::shared_ptr<FakeSession> session;
  Platform platform;
  FakeMainLoop* main_loop;
  FakeFolders* folders;
  FakeLocale* locale;
  FakeSingleInstance* single_instance;
  FakeDisplay* display;
  FakeClipboard* clipboard;
  FakeGlobalHotkeys* hotkeys;
  FakeTray* tray;
  FakeWebviewShell* shell;
  FakeWindowBackdrop* backdrop;
  FakeWindowList* windows;
  FakeAccessibility* accessibility;
  FakeInput* input;
  FakePointerMotion* pointer_motion;
  FakeSaveDialog* save_dialog;
  FakeScreenStreams* screen_streams;
  FakeLoginItem* login_item;
  FakeUpdateTransport* update_transport;
  FakeLauncher* launcher;
  FakeOcr* ocr;
  FakeAudioCapture* audio_capture;
};

}  // namespace tovenix::platform::fake
