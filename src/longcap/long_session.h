#pragma once
// The session around the stitcher: `start_long_stitch` takes a first frame on a start thread and
// installs the stitch state; one stitch loop per process grabs the selection every 180 ms and feeds
// the stitcher; stopping discards the state, finishing keeps the picture for copy, save and pin.
//
// Every session has a stamp. Starting takes a new one, and stopping, finishing and resetting move it
// on; each thread compares the stamp it works for with the current one after every blocking step and
// under the "long stitch" lock, and drops what it holds when its session is over.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/change_signal.h"
#include "base/lock.h"
#include "base/rgba_image.h"
#include "core/ops_fields.h"
#include "longcap/nudge_pacer.h"
#include "longcap/stitch_state.h"

namespace tovenix::longcap {

inline constexpr std::chrono::milliseconds kStitchLoopPeriod{180};
// The loop's pause is cut into steps this long, so that it ends soon after its session does.
inline constexpr std::chrono::milliseconds kLoopWakeStep{10};
inline constexpr std::chrono::milliseconds kSettlePause{80};
inline constexpr int kSettleRounds = 4;
inline constexpr int kGrabFailuresBeforeNotice = 5;

// What the session needs from the rest of the program; tests give fakes.
struct SessionPorts {
  // Grabs a logical desktop rectangle; on failure the notice text for the page (its log line is
  // written by the grab side).
  std::function<std::expected<RgbaImage, std::string>(double x, double y, double width, double height)> grab;
  // Lets the grabs give back what they keep open between frames; called once no session grabs.
  std::function<void()> release_grabs;
  // The overlay's logical origin on the desktop, asked on the main thread; none when unknown.
  std::function<std::optional<std::pair<double, double>>()> overlay_origin;
  // Sends a "long-progress" payload (a JSON object) to the "capture" window, when it exists.
  std::function<void(std::string payload)> send_progress;
  // Sends "long-auto" false to the "capture" window.
  std::function<void()> long_auto_off;
  // Whether a capture overlay is open now.
  std::function<bool()> capture_open;
  // PNG bytes of a picture.
  std::function<std::expected<std::vector<std::uint8_t>, std::string>(const RgbaImage&)> encode_png;
  // Writes an operations-log line.
  std::function<void(std::string_view event, const core::OpsFields& fields)> log;
  std::function<void(std::chrono::milliseconds)> sleep;
  // Starts a background thread; false when it could not be started.
  std::function<bool(std::function<void()>)> start_thread;
};

// What `start_long_stitch` fixes for its session.
struct StartRequest {
  bool vertical = true;
  StageRect hole, grab;
  std::vector<StageRect> mask;
  std::optional<double> cross_skip;
};

// The session values derived from a request.
struct SessionParams {
  bool vertical = true;
  StageRect hole, grab;  // grab: the effective grab rectangle
  std::vector<RowRange> mask_rows;
  std::uint64_t cross_skip = 0;
  std::uint64_t stamp = 0;
};

// The page's grab rectangle when it lies on the hole's corner and inside it, else the hole.
StageRect effective_grab(const StageRect& hole, const StageRect& grab);
// Mask boxes as row ranges of the grab rectangle (vertical captures only), rounded outwards.
std::vector<RowRange> mask_ranges(const StageRect& grab, const std::vector<StageRect>& mask);
// The page's cross skip as a whole number of columns.
std::uint64_t cross_skip_columns(std::optional<double> value);
// The "long-start" fields.
core::OpsFields long_start_fields(const SessionParams& params);
// The "long-progress" payload of a progress record.
std::string progress_payload(const LongProgress& progress, const SessionPorts& ports);

class LongSession {
 public:
  explicit LongSession(SessionPorts ports) : ports_(std::move(ports)) {}
  LongSession(const LongSession&) = delete;
  LongSession& operator=(const LongSession&) = delete;

  // `start_long_stitch`: without an open capture it does nothing (no screen is grabbed for a
  // capture the user cannot see). Main thread.
  void start(const StartRequest& request);
  // `stop_long_stitch`: ends the session and discards the picture. Any thread.
  void stop();
  // `finish_long_capture`: ends the session and keeps the picture. Any thread.
  void finish();
  // `resume_long_stitch`: the action that finished the session left the capture open (a closed text
  // panel, a cancelled save, a failed copy): a session under a new stamp stitches on from the kept
  // picture. Whether stitching goes on now (also when it never stopped); false when there is nothing
  // to go on from: no picture, one at the size limit, or no capture open. Main thread.
  bool resume();
  // The output picture once something was stitched. Any thread.
  std::optional<RgbaImage> snapshot();
  // Sends the state's progress with a notice of its own; nothing without a state. Any thread.
  void notify_progress(std::string notice);
  // Sends a progress record to the page. Any thread.
  void send_progress(const LongProgress& progress) { emit(progress); }
  // What ends automatic scrolling with the session (its flag and its input watch); set once when the
  // program is assembled.
  void set_auto_ender(std::function<void()> end_auto) { end_auto_ = std::move(end_auto); }

  // Page nudges are paced by the stitch loop (`NudgePacer`). Whether this nudge is to turn the wheel
  // now; one that waits is handed to the nudge sender once the loop has seen the page settle. Without a
  // running loop nothing reads the page, and every nudge goes at once. Main thread.
  bool nudge_now(NudgePacer::Amount amount);
  // A nudge could not be sent: the ones waiting behind it would fail the same way and are dropped.
  void drop_nudges() { nudges_.clear(); }
  // What sends a nudge that waited its turn (from the loop's thread); set once when the program is
  // assembled.
  void set_nudge_sender(std::function<void(NudgePacer::Amount)> send) { send_nudge_ = std::move(send); }

  // The start thread's body, and one round of the stitch loop (without its sleep); public for tests.
  void run_start(const SessionParams& params);
  enum class Round { Continue, End };
  Round loop_round(int& grab_failures);

  // Automatic scrolling is on: the loop skips its rounds meanwhile.
  std::atomic<bool> auto_active{false};
  RunningFlag loop_running;

  std::uint64_t current_stamp() const { return stamp_.load(); }
  Locked<std::optional<StitchState>>& state() { return stitch_; }

 private:
  // Where the running session grabs, in desktop coordinates, with the stamp it works for.
  struct GrabTarget {
    std::uint64_t stamp = 0;
    double x = 0, y = 0, width = 0, height = 0;
  };
  // None once the session is over or finished.
  std::optional<GrabTarget> grab_target();
  std::expected<RgbaImage, std::string> grab(const GrabTarget& target);
  // One frame into the state, under the "long stitch" lock; `diagnostics` gets the state's log fields.
  static StitchStep stitch_locked(StitchState& st, RgbaImage frame, core::OpsFields& diagnostics);
  // The log lines of a step and its progress for the page.
  void report_step(const StitchStep& step, const core::OpsFields& diagnostics);

  void ensure_loop();
  void run_loop();
  // The pause before a round, cut short once a session has been stopped or finished (`ends_` is no
  // longer `ends`): the loop then ends within a step, and whoever waits for long capture to be idle
  // is not kept for the rest of a round.
  void pause_between_rounds(std::uint64_t ends);
  void emit(const LongProgress& progress);

  void end_auto();

  SessionPorts ports_;
  std::function<void()> end_auto_;
  std::function<void(NudgePacer::Amount)> send_nudge_;
  NudgePacer nudges_;
  std::atomic<std::uint64_t> stamp_{0};
  // Moved on once a stop or finish has put its end in the state (after the stamp).
  std::atomic<std::uint64_t> ends_{0};
  Locked<std::optional<StitchState>> stitch_{"long stitch", std::nullopt};
};

}  // namespace tovenix::longcap
