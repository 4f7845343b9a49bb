#pragma once
// Automatic scrolling: one thread scrolls the window under the selection step by step, waits for it to
// repaint, grabs the selection and hands each frame to the stitcher, adapting its step to how well the
// frames line up. It stops at the end of the content, after repeated misalignment, at the size limit,
// when the target cannot be reached, and as soon as the user types, turns the wheel or clicks outside
// the long-capture controls (the desktop's input is watched on a thread of its own meanwhile).
// While it runs, the session's stitch loop skips its rounds: this thread alone feeds the stitcher.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/change_signal.h"
#include "base/rgba_image.h"
#include "longcap/auto_tuning.h"
#include "longcap/long_session.h"
#include "longcap/scroll_target.h"
#include "platform/input.h"

namespace tovenix::longcap {

inline constexpr std::chrono::milliseconds kInputGrace{400};
inline constexpr std::chrono::milliseconds kWatchStartWait{500};
inline constexpr std::chrono::milliseconds kRepaintSettle{36};
inline constexpr std::chrono::milliseconds kExtraSettle{48};
// How long a view that was told it moved may stay unchanged before the frame counts as unchanged: a
// busy application repaints late, and three unchanged frames end the run with the picture cut short.
// Doubled after each unchanged frame in a row, so the run ends only after the view stayed still for
// 0.6 + 1.2 + 2.4 s across three steps.
inline constexpr std::chrono::milliseconds kRepaintPatience{600};
inline constexpr std::chrono::milliseconds kNoStatePause{40};
inline constexpr std::chrono::milliseconds kGrabFailedPause{80};
// How long after the program's own wheel turn the watch takes wheel input for ours.
inline constexpr std::chrono::milliseconds kOwnWheelWindow{300};

// What automatic scrolling needs from the rest of the program; tests give fakes.
struct AutoPorts {
  std::function<std::expected<RgbaImage, std::string>(double x, double y, double width, double height)> grab;
  // Locks the scroll target under the centre (logical desktop pixels); the error ends the run. The
  // callback marks the program's own wheel input.
  std::function<std::expected<ScrollLock, std::string>(std::pair<double, double> centre, OwnWheel own_wheel)> lock_target;
  std::function<bool(const ScrollLock&)> target_alive;
  // The centre of the long-capture hole on the desktop; none without a long capture.
  std::function<std::optional<std::pair<double, double>>()> target_point;
  // The process of the window under a logical desktop point, for the log.
  std::function<std::optional<std::uint32_t>(std::pair<double, double>)> pid_under;
  std::function<std::string()> cursor_json;
  // Sends "long-auto" to the "capture" window.
  std::function<void(bool)> notify_long_auto;
  // Sends "long-auto-input" to the "capture" window: the user's input stopped the scrolling. `key` names
  // the key that did it as the page names it ("Enter", "Escape"); none for any other input.
  std::function<void(std::optional<std::string_view> key)> notify_stopped_by_input;
  // Main-thread jobs: the overlay takes input while scrolling runs; afterwards its pass-through follows
  // the pointer again.
  std::function<void()> suspend_pass;
  std::function<void()> apply_pass;
  std::function<Result<std::unique_ptr<platform::InputWatch>>(std::function<void(platform::RawInput)>)> watch_input;
  // Where a left click landed (logical desktop pixels) and whether it stops scrolling (it does unless
  // it is on the long-capture controls); none when the pointer cannot be read.
  std::function<std::optional<std::pair<std::pair<double, double>, bool>>()> click_check;
  std::function<bool()> capture_open;
  // Milliseconds since 1970 on the system clock; negative when the clock reads earlier.
  std::function<std::int64_t()> now_ms;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<bool(std::function<void()>)> start_thread;
  std::function<void(std::string_view event, const core::OpsFields& fields)> log;
};

class AutoScroll {
 public:
  AutoScroll(LongSession& session, AutoPorts ports);
  ~AutoScroll();
  AutoScroll(const AutoScroll&) = delete;
  AutoScroll& operator=(const AutoScroll&) = delete;

  // `set_long_auto`. Main thread.
  void set(bool on);
  // Ends automatic scrolling: the flag, the input watch, the page's toggle, the overlay's pass-through.
  void stop_auto_scroll();
  // The session ended (stop, finish, reset): the flag and the input watch go; the session tells the page.
  void end_with_session();

  // The thread body; public for tests, which run it on their own thread.
  void run();

  bool thread_running() const { return thread_running_.load(); }
  // True once the thread has ended; false when it still ran at `deadline`.
  bool wait_thread_ended(std::chrono::steady_clock::time_point deadline) { return thread_running_.wait_lowered_until(deadline); }
  bool watching() const;
  // The watch's callback: one piece of the user's input.
  void input(platform::RawInput kind);

 private:
  enum class Check { Go, Stop };
  Check input_check();
  // The first input seen since the last look, taken; none when there was none or it came too early to
  // count (the grace after the start: it is dropped).
  std::optional<platform::RawInput> take_counted_input();
  void stop_on_input(platform::RawInput kind);
  void spawn();
  void end_watch();
  void own_wheel(bool turning);
  std::int64_t now_ms() const { return ports_.now_ms ? ports_.now_ms() : 0; }
  void log(std::string_view event, const core::OpsFields& fields) {
    if (ports_.log) ports_.log(event, fields);
  }
  void terminal(const std::string& message);
  // A fresh frame of the rectangle after the scroll step: used at once when it shows something new,
  // else looked at again every `kExtraSettle` until it does or `patience` has passed. None when a grab
  // failed or the run ended.
  std::optional<RgbaImage> grab_changed(const RgbaImage& previous, const LogicalRect& at,
                                        std::chrono::milliseconds patience, bool& ended);

  LongSession& session_;
  AutoPorts ports_;
  std::atomic<bool>& active_;
  // The first piece of the user's input since the last look, as a `RawInput`, or `kNoInput`: the first
  // is what stopped the scrolling, which the page is told.
  static constexpr int kNoInput = -1;
  std::atomic<int> input_seen_{kNoInput};
  std::atomic<std::int64_t> input_after_ms_{0};
  RunningFlag thread_running_;
  std::atomic<std::int64_t> own_wheel_until_ms_{0};
  mutable std::mutex watch_mutex_;
  std::unique_ptr<platform::InputWatch> watch_;
};

}  // namespace tovenix::longcap
