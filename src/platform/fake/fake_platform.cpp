#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "base/panic.h"

namespace tovenix::platform::fake {
namespace {

namespace fs = std::filesystem;
using Clock = MainLoop::Clock;

// The manual clock starts well after the clock's zero, so code that treats a zero time as "never"
// is not confused by a test's first tick.
constexpr Clock::time_point kStart{std::chrono::hours(1)};

// `t + delay`, with a negative delay read as none and the sum held at the clock's end.
Clock::time_point later(Clock::time_point t, std::chrono::milliseconds delay) {
  if (delay.count() <= 0) return t;
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - t);
  return delay >= room ? Clock::time_point::max() : t + delay;
}

}  // namespace

// ---- main loop ----

FakeMainLoop::FakeMainLoop() : now_(kStart) {}

void FakeMainLoop::push_locked(Clock::time_point due, Work work) {
  queue_.push(Entry{due, next_seq_++, std::move(work)});
}

Status FakeMainLoop::post(Work work) { return post_after(std::chrono::milliseconds(0), std::move(work)); }

Status FakeMainLoop::post_after(std::chrono::milliseconds delay, Work work) {
  if (!work) return fail("no work to post");
  std::lock_guard lock(mutex_);
  push_locked(later(now_, delay), std::move(work));
  return {};
}

std::optional<MainLoop::Work> FakeMainLoop::take_due() {
  std::lock_guard lock(mutex_);
  if (queue_.empty() || queue_.top().due > now_) return std::nullopt;
  Work work = std::move(queue_.top().work);
  queue_.pop();
  return work;
}

// Moves the clock to the earliest deadline when there is one (not beyond `limit`); false if not.
bool FakeMainLoop::jump_to_next_deadline(std::optional<Clock::time_point> limit) {
  std::lock_guard lock(mutex_);
  if (queue_.empty() || (limit && queue_.top().due > *limit)) return false;
  now_ = std::max(now_, queue_.top().due);
  return true;
}

std::size_t FakeMainLoop::pump() {
  std::size_t ran = 0;
  while (auto work = take_due()) {
    run_guarded(*work);
    ++ran;
  }
  return ran;
}

bool FakeMainLoop::pump_one() {
  auto work = take_due();
  if (!work) return false;
  run_guarded(*work);
  return true;
}

void FakeMainLoop::advance(std::chrono::milliseconds delta) {
  Clock::time_point target;
  {
    std::lock_guard lock(mutex_);
    target = later(now_, delta);
  }
  do {
    pump();
  } while (jump_to_next_deadline(target));
  std::lock_guard lock(mutex_);
  now_ = std::max(now_, target);
}

int FakeMainLoop::run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (quit_code_) return *std::exchange(quit_code_, std::nullopt);
    }
    if (auto work = take_due()) {
      run_guarded(*work);
      continue;
    }
    if (!jump_to_next_deadline(std::nullopt)) return -1;
  }
}

void FakeMainLoop::quit(int code) {
  std::lock_guard lock(mutex_);
  quit_code_ = code;
}

void FakeMainLoop::on_termination_request(Work handler) {
  std::lock_guard lock(mutex_);
  termination_handler_ = std::move(handler);
}

void FakeMainLoop::request_termination() {
  std::lock_guard lock(mutex_);
  if (termination_handler_) push_locked(now_, termination_handler_);
}

MainLoop::Clock::time_point FakeMainLoop::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::optional<int> FakeMainLoop::quit_code() const {
  std::lock_guard lock(mutex_);
  return quit_code_;
}

std::size_t FakeMainLoop::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

// ---- folders ----

Result<fs::path> FakeFolders::private_temp() const {
  if (paths.private_temp_error) return fail(*paths.private_temp_error);
  if (paths.temp_root.empty()) return fail("no temporary folder is set up");
  const fs::path dir = paths.temp_root / "tovenix-temp";
  std::error_code error;
  fs::create_directories(dir, error);
  if (!error) fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, error);
  if (error) return fail("cannot create the private folder: " + error.message());
  return dir;
}

// ---- single instance ----

void FakeSession::fail_claims(std::string error) {
  std::lock_guard lock(mutex_);
  claim_error_ = std::move(error);
}

void FakeSession::break_channel() {
  {
    std::lock_guard lock(mutex_);
    broken_ = true;
  }
  changed_.notify_all();
}

bool FakeSession::guard_held() const {
  std::lock_guard lock(mutex_);
  return guard_holder_ != nullptr;
}

bool FakeSession::channel_open() const {
  std::lock_guard lock(mutex_);
  return open_channels_ > 0 && !broken_;
}

std::size_t FakeSession::pending_activations() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

FakeActivationChannel::FakeActivationChannel(std::shared_ptr<FakeSession> session) : session_(std::move(session)) {}

FakeActivationChannel::~FakeActivationChannel() {
  std::lock_guard lock(session_->mutex_);
  --session_->open_channels_;
}

Status FakeActivationChannel::wait() {
  std::unique_lock lock(session_->mutex_);
  session_->changed_.wait(lock, [this] { return session_->pending_ > 0 || session_->broken_; });
  if (session_->broken_) return fail("the activation channel is broken");
  --session_->pending_;
  return {};
}

FakeSingleInstance::FakeSingleInstance(std::shared_ptr<FakeSession> session) : session_(std::move(session)) {}

FakeSingleInstance::~FakeSingleInstance() {
  std::lock_guard lock(session_->mutex_);
  if (session_->guard_holder_ == this) session_->guard_holder_ = nullptr;
}

Result<SingleInstance::Claim> FakeSingleInstance::claim() {
  std::lock_guard lock(session_->mutex_);
  if (session_->claim_error_) return fail(*session_->claim_error_);
  if (session_->guard_holder_ && session_->guard_holder_ != this) return Claim::AlreadyRunning;
  session_->guard_holder_ = this;
  return Claim::First;
}

bool FakeSingleInstance::forward_activation() {
  {
    std::lock_guard lock(session_->mutex_);
    if (session_->open_channels_ == 0 || session_->broken_) return false;
    ++session_->pending_;
  }
  session_->changed_.notify_all();
  return true;
}

Result<std::unique_ptr<ActivationChannel>> FakeSingleInstance::open_activation_channel() {
  {
    std::lock_guard lock(session_->mutex_);
    if (session_->guard_holder_ != this) return fail(std::string(kNotGuardHolder));
    ++session_->open_channels_;
    session_->broken_ = false;
  }
  return std::make_unique<FakeActivationChannel>(session_);
}

// ---- desktop ----

namespace {

// Makes a fake service, points `typed` at it and hands over its ownership.
template <class Fake>
std::unique_ptr<Fake> own(Fake*& typed) {
  auto made = std::make_unique<Fake>();
  typed = made.get();
  return made;
}

}  // namespace

FakeDesktop::FakeDesktop(fs::path root, std::shared_ptr<FakeSession> shared_session)
    : session(std::move(shared_session)) {
  auto loop = std::make_unique<FakeMainLoop>();
  auto fake_folders = std::make_unique<FakeFolders>();
  auto fake_locale = std::make_unique<FakeLocale>();
  auto instance = std::make_unique<FakeSingleInstance>(session);
  if (!root.empty()) {
    FakeFolders::Paths& paths = fake_folders->paths;
    paths.profile = root / "home";
    paths.roaming_app_data = root / "home/.config";
    paths.local_app_data = root / "home/.local/share";
    paths.state_home = root / "home/.local/state";
    paths.pictures = root / "home/Pictures";
    paths.executable_dir = root / "bin";
    paths.temp_root = root / "tmp";
  }
  main_loop = loop.get();
  folders = fake_folders.get();
  locale = fake_locale.get();
  single_instance = instance.get();
  platform.main_loop = std::move(loop);
  platform.folders = std::move(fake_folders);
  platform.locale = std::move(fake_locale);
  platform.single_instance = std::move(instance);
  platform.login_item = own(login_item);
  platform.update_transport = own(update_transport);
  platform.launcher = own(launcher);
  platform.display = own(display);
  platform.clipboard = own(clipboard);
  platform.hotkeys = own(hotkeys);
  platform.tray = own(tray);
  platform.shell = own(shell);
  auto fake_backdrop = std::make_unique<FakeWindowBackdrop>(*shell);
  backdrop = fake_backdrop.get();
  platform.backdrop = std::move(fake_backdrop);
  platform.windows = own(windows);
  platform.accessibility = own(accessibility);
  platform.input = own(input);
  auto motion = std::make_unique<FakePointerMotion>(*display);
  pointer_motion = motion.get();
  platform.pointer_motion = std::move(motion);
  platform.save_dialog = own(save_dialog);
  platform.screen_streams = own(screen_streams);
  platform.ocr = own(ocr);
  platform.audio_capture = own(audio_capture);
}

}  // namespace tovenix::platform::fake
