#pragma once
// An application on the in-memory desktop with the recording engine installed, one 400 x 300 monitor,
// and a hand-made running session (threads that only wait for the stop) for the commands that work on
// a recording without caring how its frames are made.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "capture/mark_commands.h"
#include "core/app.h"
#include "core/dispatcher.h"
#include "core/ops_log.h"
#include "platform/fake/fake_platform.h"
#include "record/install.h"
#include "record/recorder_state.h"
#include "record/recording_slot.h"
#include "record/temp_recording_path.h"
#include "support/page_calls.h"
#include "support/test_env.h"
#include "support/ops_log_capture.h"

namespace tovenix::record {

using OpsLogFile = tovenix::testing::LogCapture;

// How the hand-made compositor ends when the session is stopped or dropped.
struct FakeCompositorEnd {
  std::optional<std::string> failure;  // none: `summary`
  WriterSummary summary{};
};

class RecordFixture : public ::testing::Test {
 protected:
  RecordFixture() : desktop_(temp_.path()) {
    app_.main_thread_id.set(std::this_thread::get_id());
    platform::MonitorRecord monitor;
    monitor.handle = 1;
    monitor.width = 400;
    monitor.height = 300;
    desktop_.display->add_monitor(monitor, {}, true);
    EXPECT_TRUE(capture::add_mark_commands(app_.commands));
    EXPECT_TRUE(desktop_.shell->start({}));
    install(app_, app_.commands);
  }
  ~RecordFixture() override {
    // Pass-through's poll thread holds the application: let it end first.
    app_.data.record.rec_pass.lock()->chrome.reset();
    for (int i = 0; i < 500 && app_.data.record.rec_pass_running.load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    drop_recording_session(take_recording_session(app_.data.record, false, 0));
  }

  template <class Pred>
  bool pump_until(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return tovenix::testing::pump_until(*desktop_.main_loop, done, limit);
  }

  // Answers a page command as the dispatcher does, waiting for task commands.
  platform::CommandReply call(std::string name, std::string args = "{}") {
    return tovenix::testing::call_as_page(app_, app_.commands, *desktop_.main_loop, std::move(name), std::move(args),
                                          "capture", std::chrono::seconds(20));
  }

  std::filesystem::path recording_path() { return make_temp_recording_path(*desktop_.folders).value(); }

  // A probe list that ties page time `page_ms` to the native clock now.
  static std::string probes_now(double page_ms) {
    const double native = native_clock_now();
    return "[{\"frontBeforeMs\":" + std::to_string(page_ms) + ",\"frontAfterMs\":" + std::to_string(page_ms) +
           ",\"nativeSec\":" + std::to_string(native) + "}]";
  }

  // Installs a running session under `number` whose file exists and whose compositor waits for the
  // finish flag and then ends as `end` says (with a stop time set: a summary; without: cancelled).
  std::shared_ptr<RecordingSession> install_session(std::uint64_t number, FakeCompositorEnd end = {}) {
    auto session = std::make_shared<RecordingSession>();
    session->path = recording_path().string();
    std::ofstream(session->path) << "mp4";
    session->started_at = RecorderClock::now();
    const ProbeInput probe{1000, 1000, native_clock_now()};
    session->log = std::make_shared<SharedAnnotationLog>(
        make_event_log(std::span<const ProbeInput>(&probe, 1), probe.native_sec, {}, frame_slots_for(30)).value());
    session->recorder = std::make_shared<RecorderState>(session->started_at);
    session->finish_flag = std::make_shared<std::atomic<bool>>(false);
    session->compositor_outcome = std::make_shared<std::optional<Result<WriterSummary>>>();
    session->stage = StageLayout{400, 300, 400, 300, 0, 0, 400, 300};
    session->compositor_thread = *spawn_thread([recorder = session->recorder, finish = session->finish_flag,
                                                outcome = session->compositor_outcome, path = session->path, end] {
      while (!finish->load()) wait_recorder_signal(*recorder, std::chrono::milliseconds(50));
      if (!recorder->lock()->stop_time) {
        std::filesystem::remove(path);
        *outcome = fail("Recording was cancelled.");
      } else if (end.failure) {
        *outcome = fail(*end.failure);
      } else {
        *outcome = end.summary;
      }
    });
    session->frame_grab_thread = *spawn_thread([recorder = session->recorder] {
      while (!recorder->grab_stop_requested()) wait_recorder_signal(*recorder, std::chrono::milliseconds(50));
    });
    auto slot = app_.data.record.recording_slot.lock();
    slot->number = number;
    slot->session = session;
    raise_to(app_.data.record.latest_started_session, number);
    return session;
  }

  OpsLogFile ops_;
  tovenix::testing::TempDir temp_;
  platform::fake::FakeDesktop desktop_;
  TaskRuntime tasks_;
  core::App app_{desktop_.platform, tasks_};
};

}  // namespace tovenix::record
