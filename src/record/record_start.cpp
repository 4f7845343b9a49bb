/*
 * Starts a recording in two parts. The calling thread logs the attempt, has the overlay's place
 * read on the main thread and picks the working file; a task on the blocking pool then takes the
 * release lock, clears away the previous recording, starts the sound, compositor and grab threads,
 * and puts the new session in the recording slot. The release lock is held throughout that second
 * part, so two starts cannot build at once. A close can overtake a start, so the session number is
 * checked at entry, under the lock and once the threads run; false means overtaken, an error means
 * failed.
 */
#include "record/record_start.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "base/numeric.h"
#include "picture/output_naming.h"
#include "capture/capture_service.h"
#include "core/app.h"
#include "core/blocking_pool.h"
#include "core/main_thread.h"
#include "core/ops_fields.h"
#include "core/prefs.h"
#include "marks/mark_validation.h"
#include "record/audio_source.h"
#include "record/record_area.h"
#include "record/recorder_state.h"
#include "record/recorder_threads.h"
#include "record/recording_slot.h"
#include "record/rescued_recording.h"
#include "record/temp_recording_path.h"

namespace tovenix::record {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kLockPoll{20};
constexpr std::chrono::seconds kLockWait{60};

// A mark equal to the number counts as closed: with the mark at 7, session 7 is stale and session
// 8 may go on. `at` tells the log which checkpoint noticed it.
bool stale(RecordingState& state, std::uint64_t session, std::string_view at) {
  if (state.closed_session_mark.load() < session) return false;
  core::write_ops_event("record-start-stale", core::OpsFields().number("session", session).text("at", at));
  return true;
}

// "code": the last "0x" + 8 hexadecimal digits in the text (an error code the text quotes),
// upper-cased, or "none".
std::string last_error_code(std::string_view text) {
  std::string found = "none";
  // The scan goes on after a match, so a later code replaces an earlier one: "0x80004005 then
  // 0x8007000e" gives "0x8007000E". Of a longer run of digits, the first eight are taken.
  for (std::size_t i = 0; text.size() >= 10 && i + 10 <= text.size(); ++i) {
    if (text[i] != '0' || (text[i + 1] != 'x' && text[i + 1] != 'X')) continue;
    bool hex = true;
    for (std::size_t k = i + 2; k < i + 10; ++k) hex = hex && std::isxdigit(static_cast<unsigned char>(text[k]));
    if (!hex) continue;
    found = "0x";
    for (std::size_t k = i + 2; k < i + 10; ++k) found += static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
  }
  return found;
}

// `cause`, when known, says in a short code what the sanitised error text no longer can.
void log_start_failure(std::string_view stage, const std::string& error, std::string_view cause = {}) {
  core::OpsFields fields;
  fields.text("error", error).text("stage", stage).text("code", last_error_code(error));
  if (!cause.empty()) fields.text("cause", cause);
  core::write_ops_event("record-pipeline-failed", fields);
}

// Where the recording's hole is on the desktop and which window the recording leaves out.
struct OverlayPlace {
  // In the desktop's logical pixels, unlike the request's hole, which is relative to the overlay.
  LogicalRect hole;
  // Native window handles for the frame grab to leave out: the overlay's, or none when it has no
  // handle to give.
  std::vector<std::uint64_t> left_out;
};

// The overlay's logical corner and its window, read on the main thread; (0, 0) and no window without
// an overlay or an answer.
OverlayPlace overlay_place(core::App& app, const StageRect& hole) {
  struct Read {
    LogicalPoint corner;
    std::vector<std::uint64_t> windows;
  };
  auto read = core::run_on_main_and_wait(app, [&app]() -> Read {
    platform::WebviewShell* shell = app.platform.shell.get();
    if (!shell || !shell->has_window(capture::kCaptureLabel)) return {};
    Read found{capture::read_overlay_target(app).value_or(LogicalPoint{}), {}};
    if (auto handle = shell->native_handle(capture::kCaptureLabel)) found.windows.push_back(*handle);
    return found;
  });
  // A failed read is logged but does not end the start: the hole is then taken as if the overlay's
  // corner were (0, 0).
  if (!read) {
    core::write_ops_event("record-start-origin", core::OpsFields().flag("ok", false).text("error", read.error()));
  }
  Read place = read ? std::move(*read) : Read{};
  // An overlay corner at x 1920 and a hole at x 100 give 2020 on the desktop.
  return OverlayPlace{LogicalRect{place.corner.x + hole.x, place.corner.y + hole.y, hole.width, hole.height},
                      std::move(place.windows)};
}

// Waits for the release lock, polling so the 60 s limit holds even while a stop joins its threads.
bool take_release_lock(std::mutex& lock, Clock::time_point began) {
  // The limit is tested only after a failed try, so a free lock is taken even if the time has
  // already run out. `began` is read before the task is handed to the pool, so a wait for a pool
  // thread counts towards the 60 s.
  while (!lock.try_lock()) {
    if (Clock::now() - began >= kLockWait) return false;
    std::this_thread::sleep_for(kLockPoll);
  }
  return true;
}

// Each mark is built against the stage and the marks already in `built`, so their order matters.
// One bad mark fails the whole start rather than being left out.
Result<std::vector<marks::Mark>> build_opening_marks(const StartRequest& request, const StageLayout& stage) {
  std::vector<marks::Mark> built;
  if (!request.marks) return built;
  for (const marks::MarkInput& input : *request.marks) {
    if (auto added = marks::build_mark(input, stage, built); !added) return fail(added.error());
  }
  return built;
}

// The two ends of a running source part ways after the start: the session keeps the handle, and
// the compositor takes the receiver.
struct StartedAudio {
  std::shared_ptr<AudioSourceHandle> handle;
  std::optional<AudioPacketReceiver> receiver;
};

// The channel is made first because the source needs its sender to start. On failure the receiver
// is dropped here, and the caller gets both a text for the user and a short cause for the log.
std::expected<StartedAudio, AudioStartFailure> start_source(core::App& app, AudioSourceKind kind,
                                                            const RecordingClock& clock) {
  if (!app.platform.audio_capture)
    return std::unexpected(AudioStartFailure{"no-sound-system", std::string(audio_source_label(kind)) + " is not available."});
  AudioChannel channel = make_audio_channel();
  auto started = start_audio_source(*app.platform.audio_capture, kind, std::move(channel.sender), clock);
  if (!started) return std::unexpected(std::move(started.error()));
  return StartedAudio{std::make_shared<AudioSourceHandle>(std::move(*started)), std::move(channel.receiver)};
}

// With the release lock held.
void keep_leftover_locked(core::App& app) {
  RecordingState& state = app.data.record;
  // Set before the work, so an attempt that fails, or finds no folder below, is not repeated in
  // this run of the program. The release lock guards the flag.
  if (std::exchange(state.leftover_checked, true)) return;
  const std::filesystem::path working = temp_recording_path_or_empty(*app.platform.folders);
  const std::optional<std::filesystem::path> folder = core::resolve_save_dir(app.data.core.prefs, *app.platform.folders);
  if (working.empty() || !folder) return;
  // The saved file is named after the time the leftover recording began, not the time it is found.
  const picture::LocalStamp began = picture::local_stamp(leftover_began_unix(working));
  auto kept = keep_leftover_recording(working, *folder, picture::find_free_save_path(*folder, began, "mp4"));
  // There are three outcomes: an error, a kept file with its path, and an empty path, for which
  // nothing is logged or announced.
  if (!kept) {
    core::write_ops_event("record-recovered", core::OpsFields().flag("kept", false).text("error", kept.error()));
  } else if (*kept) {
    core::write_ops_event("record-recovered", core::OpsFields().flag("kept", true).text("path", (*kept)->string()));
    // The user did not save it: say where it went.
    announce_rescued_recording(app, **kept);
  }
}

// The free space where the recording is written must hold its first minute.
Status check_space_for(const std::filesystem::path& file, const RecordArea& area, std::uint32_t fps) {
  const std::optional<std::uint64_t> available = free_space_at(file.parent_path());
  // Free space that cannot be read does not block the recording.
  if (!available) return {};
  // Bit rates are divided by 8 to get bytes per second. The sound's share is counted even when no
  // sound was asked for.
  const std::uint64_t video = video_bitrate(fps, even_size(area.width), even_size(area.height)) / 8;
  return check_recording_space(*available, video + kAacBitrate / 8);
}

// One start attempt, run once on the blocking pool. It refers to the caller's app and request, so
// it must not outlive the call that made it. `session_` is owned here until it goes either to the
// slot or to drop_recording_session; a failure before any thread starts simply lets it go.
class StartBody {
 public:
  StartBody(core::App& app, const StartRequest& request, OverlayPlace overlay, std::filesystem::path path)
      : app_(app), state_(app.data.record), request_(request), overlay_(std::move(overlay)), path_(std::move(path)) {}

  Result<bool> run(Clock::time_point began) {
    if (!take_release_lock(state_.release_lock, began)) {
      core::write_ops_event("record-start-busy", core::OpsFields().number("waitedMs", 60000));
      return fail("The previous recording is still wrapping up. Try again in a moment.");
    }
    // Takes over the mutex that take_release_lock has already locked, so that each return and
    // exception unlocks it. Locking it again here would be undefined behaviour.
    std::unique_lock release(state_.release_lock, std::adopt_lock);
    // The wait for the lock can last up to a minute, time enough for the page to close this
    // session. Nothing has been changed yet, so returning is all the cleanup needed.
    if (stale(state_, request_.session, "locked")) return false;
    // The leftover is dealt with before the old session is released and a new writer starts, while
    // the earlier run's file is still there to keep.
    keep_leftover_locked(app_);
    release_recording_session(state_, false, 0, path_.string());
    raise_to(state_.latest_started_session, request_.session);
    return build_and_install();
  }

 private:
  // What can refuse the request (area, marks, disk space, clock) is checked before any thread
  // starts, so those failures need no teardown. The caller holds the release lock.
  Result<bool> build_and_install() {
    Result<RecordArea> area = locate();
    if (!area) return fail(area.error());
    area_ = *area;
    // Relative to the overlay, not overlay_.hole, because the page's stage is measured from the
    // overlay's corner.
    const LogicalRect in_overlay{request_.hole.x, request_.hole.y, request_.hole.width, request_.hole.height};
    session_ = std::make_shared<RecordingSession>();
    session_->path = path_.string();
    // The stage has to be known before the opening marks, which are built against it.
    session_->stage = make_stage_layout(area_, in_overlay, request_.stage_width, request_.stage_height);
    Result<std::vector<marks::Mark>> opening = build_opening_marks(request_, session_->stage);
    if (!opening) return fail(opening.error());
    fps_ = clamp_record_fps(request_.fps);
    if (auto room = check_space_for(path_, area_, fps_); !room) {
      core::write_ops_event("record-start-space", core::OpsFields().text("error", room.error()));
      return fail(room.error());
    }

    // The two clocks are read back to back: the recorder is given the first reading and the event
    // log the second, so slow work between them could set the two apart.
    session_->started_at = Clock::now();
    const double native = native_clock_now();
    const std::span<const ProbeInput> probes = request_.probes ? std::span<const ProbeInput>(*request_.probes)
                                                               : std::span<const ProbeInput>();
    auto log = make_event_log(probes, native, std::move(*opening), frame_slots_for(fps_));
    if (!log) return fail("Could not start recording: " + std::string(format_clock_error(log.error())));
    session_->log = std::make_shared<SharedAnnotationLog>(std::move(*log));
    session_->recorder = std::make_shared<RecorderState>(session_->started_at);
    session_->finish_flag = std::make_shared<std::atomic<bool>>(false);
    // holds_unsaved_recording reads this flag, so an earlier finished recording stops counting as
    // unsaved here. A start refused by the checks above does not reach this line.
    state_.finished_unsaved.store(false);

    if (auto started = start_threads(); !started) {
      // Some threads may already be running when a later one fails, so the session goes through
      // drop_recording_session instead of just being let go.
      drop_recording_session(std::exchange(session_, nullptr));
      return fail(started.error());
    }
    core::write_ops_event("record-pipeline-start", core::OpsFields()
                                            .number("fps", fps_)
                                            .number("queue", kFrameQueueCapacity)
                                            .number("w", area_.width)
                                            .number("h", area_.height)
                                            .raw("region", "[" + std::to_string(area_.x) + "," + std::to_string(area_.y) +
                                                               "," + std::to_string(area_.width) + "," +
                                                               std::to_string(area_.height) + "]")
                                            .flag("writer", true));
    // Starting the threads takes time too. A session closed meanwhile must not enter the slot,
    // where it would count as the running recording, so it is dropped here.
    if (stale(state_, request_.session, "started")) {
      drop_recording_session(std::exchange(session_, nullptr));
      return false;
    }
    std::shared_ptr<RecordingSession> replaced;
    {
      // Number and session change under one lock, so running_recording_number cannot pair the new
      // number with the old session.
      auto slot = state_.recording_slot.lock();
      slot->number = request_.session;
      replaced = std::exchange(slot->session, std::exchange(session_, nullptr));
    }
    // Dropped after the slot's lock is let go, so that a slow teardown does not hold up others who
    // read the slot.
    drop_recording_session(std::move(replaced));
    return true;
  }

  // The hole's shape is checked before the display is asked for, so a malformed hole is reported
  // as such even when there is no display.
  Result<RecordArea> locate() {
    if (auto shape = check_hole_shape(overlay_.hole); !shape) return fail(shape.error());
    platform::Display* display = app_.platform.display.get();
    if (!display) return fail("No display is available.");
    if (display->secure_desktop_shown()) return fail(std::string(platform::kSecureDesktopText));
    return locate_record_area(overlay_.hole, display->monitors());
  }

  // Sound sources start first, because the compositor is launched with their receivers; the frame
  // grab comes last. A sound source that fails leaves the recording going without it, while a
  // failed compositor or grab ends the start.
  Status start_threads() {
    const RecordingClock clock = recording_clock(session_->recorder);
    // The two empty places are the sound receivers. Each stays empty when its source was not asked
    // for or did not start.
    CompositorStart compose{std::nullopt, std::nullopt, area_.width, area_.height, fps_};
    if (request_.system_audio) {
      auto system = start_source(app_, AudioSourceKind::SystemSound, clock);
      if (!system) {
        // A desktop without a sound server still has a screen to record: the recording goes on
        // without system sound, the page says so, and the cause (with its code) goes to the log.
        log_start_failure("audio-system", system.error().text, system.error().cause);
        session_->system_sound_missing = true;
      } else {
        session_->system_sound = system->handle;
        compose.system_sound = std::move(system->receiver);
      }
    }
    if (request_.microphone) {
      auto mic = start_source(app_, AudioSourceKind::Microphone, clock);
      if (!mic) {
        // The recording goes on without the microphone; the page hears why when it stops.
        core::write_ops_event("record-microphone", core::OpsFields()
                                                       .flag("started", false)
                                                       .text("error", mic.error().text)
                                                       .text("cause", mic.error().cause));
        session_->microphone_failure = mic.error().text;
      } else {
        session_->microphone = mic->handle;
        compose.microphone = std::move(mic->receiver);
      }
    }
    // The launch functions return the failure text, so a value means failure here, the reverse of
    // the Status checks elsewhere.
    if (auto failed = launch_compositor(*session_, std::move(compose))) {
      log_start_failure("writer", *failed);
      return fail(*failed);
    }
    // When this fails the compositor is already running; the caller drops the session on the error
    // returned below.
    if (auto failed = launch_frame_grab(*session_, app_.platform.screen_streams.get(), area_, overlay_.left_out,
                                        std::chrono::milliseconds(grab_interval_ms(fps_)), fps_)) {
      log_start_failure("capture", *failed);
      return fail(*failed);
    }
    return {};
  }

  core::App& app_;
  RecordingState& state_;
  const StartRequest& request_;
  OverlayPlace overlay_;
  std::filesystem::path path_;
  RecordArea area_;
  // Replaced by the clamped request before it is used.
  std::uint32_t fps_ = 30;
  std::shared_ptr<RecordingSession> session_;
};

}  // namespace

// Waits for the lock without a limit, unlike a start. Whichever of the two gets the lock first
// does the work, and the other finds the flag set.
void keep_leftover_recording_once(core::App& app) {
  std::lock_guard release(app.data.record.release_lock);
  keep_leftover_locked(app);
}

Result<bool> start_recording(core::App& app, const StartRequest& request) {
  RecordingState& state = app.data.record;
  if (stale(state, request.session, "entry")) return false;
  core::write_ops_event("record-start-try",
                        core::OpsFields()
                            .decimals("x", request.hole.x, 1)
                            .decimals("y", request.hole.y, 1)
                            .decimals("w", request.hole.width, 1)
                            .decimals("h", request.hole.height, 1)
                            .decimals("stageW", request.stage_width, 1)
                            .decimals("stageH", request.stage_height, 1)
                            .number("fps", request.fps)
                            .number("marks", request.marks ? request.marks->size() : 0)
                            .flag("audio", request.system_audio)
                            .flag("mic", request.microphone));
  OverlayPlace overlay = overlay_place(app, request.hole);
  Result<std::filesystem::path> path = make_temp_recording_path(*app.platform.folders);
  if (!path) {
    core::write_ops_event("record-start-failed", core::OpsFields().text("error", path.error()));
    return fail(path.error());
  }
  const Clock::time_point began = Clock::now();
  // The task refers to locals of this function and moves `overlay` out, so it relies on the call
  // returning only once the task has ended, and `overlay` must not be read afterwards.
  auto body = core::run_on_blocking_pool(app.tasks, [&app, &request, &overlay, &path, began]() -> Result<bool> {
    try {
      return StartBody(app, request, std::move(overlay), *path).run(began);
    } catch (const std::exception& error) {
      return fail(std::string("The recorder could not start: ") + error.what());
    }
  });
  // The result has three layers: the pool's own failure, the start's error, and the bool that
  // tells a running recording from an overtaken one.
  if (!body) return fail("The recorder could not start: " + body.error());
  if (!*body) {
    core::write_ops_event("record-start-failed", core::OpsFields().text("error", body->error()));
    return fail(body->error());
  }
  // An overtaken start gets no entry here, since stale() has already logged it.
  if (**body) {
    // These are the values as requested; the clamped rate and the area in device pixels are in the
    // "record-pipeline-start" entry.
    core::write_ops_event("record-start", core::OpsFields()
                                              .text("path", path->string())
                                              .number("fps", request.fps)
                                              .flag("audio", request.system_audio)
                                              .flag("mic", request.microphone)
                                              .number("w", num::round_to<std::int64_t>(request.hole.width))
                                              .number("h", num::round_to<std::int64_t>(request.hole.height)));
  }
  return **body;
}

}  // namespace tovenix::record
