// Starting and stopping real recordings on the in-memory desktop: the recorder threads, the MP4 writer
// and the sound sources run for real over a fake screen and a fake sound system.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "core/prefs.h"
#include "record/mp4_writer.h"
#include "record_fixture.h"

namespace tovenix::record {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RecordStartTest : public RecordFixture {
 protected:
  RecordStartTest() { desktop_.screen_streams->show_colour(400, 300, 0x336699ff); }

  std::string start_args(std::uint64_t session, std::string extra = "") {
    return R"({"session":)" + std::to_string(session) +
           R"(,"hole":[10,20,64,48],"stageWidth":400,"stageHeight":300,"fps":30,"systemAudio":false,)"
           R"("microphone":false,"probes":)" + probes_now(5000) + extra + "}";
  }
  platform::CommandReply start(std::uint64_t session, std::string extra = "") {
    return call("record_start", start_args(session, extra));
  }
  Json stop(std::uint64_t session) {
    return Json::parse(call("record_stop", R"({"session":)" + std::to_string(session) + "}").body);
  }
  void run_for(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      desktop_.screen_streams->show_colour(400, 300, 0x336699ff);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Shows the screen until the recording has read two more frames of it (a recording that stops
  // before its first frame has nothing to keep); a loaded machine may take a while to start reading.
  void run_until_recorded() {
    const auto pictures = [this] {
      std::lock_guard lock(desktop_.screen_streams->screen().mutex);
      return desktop_.screen_streams->screen().pictures;
    };
    const std::uint64_t before = pictures();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pictures() < before + 2 && std::chrono::steady_clock::now() < end) run_for(std::chrono::milliseconds(10));
  }
  static platform::fake::FakeAudioDevice failing_device(std::optional<std::uint64_t> after_packets) {
    platform::fake::FakeAudioDevice device;
    if (after_packets) device.fail_after_packets = after_packets;
    else device.open_error = platform::AudioOpenError{platform::AudioOpenStep::Unavailable, "no device"};
    return device;
  }
};

TEST_F(RecordStartTest, StartsRecordsTheAreaAndStopsWithAPlayableFile) {
  ASSERT_EQ(start(1, R"(,"fps":1000)").body, "true");
  EXPECT_EQ(app_.record->running_recording_number(), 1u);
  const std::vector<std::string> pipeline = ops_.lines_with("\"record-pipeline-start\"");
  ASSERT_EQ(pipeline.size(), 1u);
  EXPECT_NE(pipeline[0].find(R"("fps":240)"), std::string::npos) << pipeline[0];
  EXPECT_NE(pipeline[0].find(R"("region":[10,20,64,48])"), std::string::npos) << pipeline[0];
  run_for(std::chrono::milliseconds(300));
  const Json stopped = stop(1);
  EXPECT_TRUE(stopped["ok"]) << stopped.dump();
  EXPECT_TRUE(stopped["sealed"]);
  EXPECT_GT(stopped["seconds"].get<double>(), 0.2);
  EXPECT_GT(fs::file_size(stopped["path"].get<std::string>()), 0u);
  EXPECT_EQ(ops_.lines_with("\"record-stop\"").size(), 1u);
}

// The capture overlay (toolbar, clock, live marks) stays out of the frames; every other window,
// a pin of ours included, is recorded as the user sees it. The status tells the page so, which keeps
// its clock in the hole only then.
TEST_F(RecordStartTest, TheStreamLeavesOutTheCaptureOverlayAndNoOtherWindow) {
  ASSERT_EQ(start(1).body, "true");
  EXPECT_EQ(Json::parse(call("record_status").body)["overlayLeftOut"], false) << "no overlay window to leave out";
  run_until_recorded();
  EXPECT_TRUE(stop(1)["ok"]);
  for (const char* label : {"capture", "pin-1"}) {
    platform::WindowOptions window;
    window.label = label;
    ASSERT_TRUE(desktop_.shell->create_window(window));
  }
  const std::optional<std::uint64_t> overlay = desktop_.shell->native_handle("capture");
  ASSERT_TRUE(overlay.has_value());
  ASSERT_EQ(start(2).body, "true");
  {
    std::lock_guard lock(desktop_.screen_streams->screen().mutex);
    EXPECT_EQ(desktop_.screen_streams->screen().left_out, std::vector<std::uint64_t>{*overlay});
  }
  EXPECT_EQ(Json::parse(call("record_status").body)["overlayLeftOut"], true);
  run_until_recorded();
  EXPECT_TRUE(stop(2)["ok"]);
}

TEST_F(RecordStartTest, ASecondStartReplacesTheFirst) {
  ASSERT_EQ(start(1).body, "true");
  ASSERT_EQ(start(2).body, "true");
  EXPECT_EQ(app_.record->running_recording_number(), 2u);
  EXPECT_EQ(app_.data.record.closed_session_mark.load(), 1u);
  EXPECT_EQ(ops_.lines_with(R"("why":"discard")").size(), 1u);
  EXPECT_EQ(call("record_pause", R"({"session":1})").body, "Nothing is being recorded.");
  run_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(stop(2)["sealed"]);
}

TEST_F(RecordStartTest, RefusalsLeaveNothingRunning) {
  struct Case {
    std::function<void()> set_up;
    std::string extra;
    std::string error;
  };
  const Case cases[] = {
      {[] {}, R"(,"probes":[])", "Could not start recording: NoProbe"},
      {[] {}, R"(,"hole":[10,20,1.5,300])", "Drag a larger area."},
      {[] {}, R"(,"hole":[5000,20,64,48])", "The selection is outside the screen."},
      {[] {}, R"(,"marks":[{"kind":"shape","x":1,"y":1,"width":10,"height":10,"stroke":99,"color":"#ff0000",)"
       R"("shape":"rect","line":"solid","radius":0,"fill":"none","rotation":0,"marker":false}])",
       "Stroke width is from 1 to 50."},
      {[this] { desktop_.display->set_secure_desktop(true); }, "", "The screen is locked and cannot be read."},
      {[this] {
         desktop_.display->set_secure_desktop(false);
         desktop_.screen_streams->screen().start_error = "The screen cannot be read.";
       },
       "", "The screen cannot be read."},
  };
  std::uint64_t session = 10;
  for (const Case& c : cases) {
    c.set_up();
    const platform::CommandReply reply = start(++session, c.extra);
    ASSERT_EQ(reply.kind, platform::CommandReply::Kind::Error) << c.extra << " " << reply.body;
    EXPECT_EQ(reply.body, c.error);
    EXPECT_FALSE(app_.record->running_recording_number()) << c.extra;
    EXPECT_FALSE(fs::exists(recording_path())) << c.extra;
  }
  EXPECT_EQ(ops_.lines_with(R"("stage":"capture")").size(), 1u);
}

// Without a sound server the picture is still recorded: the start answers true, the status tells the
// page that the system sound is missing, and the sound system's own error stays in the log.
TEST_F(RecordStartTest, NoSoundServerRecordsThePictureWithoutSystemSound) {
  desktop_.audio_capture->set_device(platform::AudioEndpoint::Playback, failing_device(std::nullopt));
  ASSERT_EQ(start(1, R"(,"systemAudio":true)").body, "true");
  // The log names the cause, which its sanitised error text no longer says.
  const auto failed = ops_.lines_with(R"("stage":"audio-system")");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_NE(failed[0].find(R"("cause":"no-sound-server")"), std::string::npos) << failed[0];
  run_for(std::chrono::milliseconds(150));
  const Json status = Json::parse(call("record_status").body);
  EXPECT_EQ(status["failed"], false);
  EXPECT_EQ(status["soundNote"], "system");
  const Json stopped = stop(1);
  EXPECT_TRUE(stopped["ok"]) << stopped.dump();
  EXPECT_TRUE(fs::exists(stopped["path"].get<std::string>()));
}

// The working file of a run killed after three seconds of recording, its last write at 06:07:08 local
// time; answers its bytes.
std::string leave_killed_take(const fs::path& working) {
  fs::create_directories(working.parent_path());
  {
    Mp4WriterSetup setup{working.string(), std::nullopt, 64, 48, 10};
    setup.fragmented = true;
    auto writer = open_mp4_writer(setup);
    EXPECT_TRUE(writer) << writer.error();
    for (int k = 0; writer && k < 30; ++k) {
      TimedFrame frame{{64, 48, std::vector<std::uint8_t>(64 * 48 * 4, 90)}, from_ticks(k, frame_base(10))};
      EXPECT_TRUE((*writer)->write_mp4_video_frame(frame));
    }
    if (writer) {
      EXPECT_TRUE(finish_mp4_writer(std::move(*writer), MediaTime::from_ms(3000)));
    }
  }
  std::tm written{};
  written.tm_year = 2024 - 1900;
  written.tm_mon = 2;
  written.tm_mday = 5;
  written.tm_hour = 6;
  written.tm_min = 7;
  written.tm_sec = 8;
  written.tm_isdst = -1;
  const auto at = std::chrono::system_clock::from_time_t(std::mktime(&written));
  fs::last_write_time(working, std::chrono::file_clock::from_sys(at));
  return file_text(working);
}

// The working file a killed run left is moved into the save folder at the next start of the program,
// before a new recording could write over it, named with the time it began, and the user is told; the
// recording that follows starts afresh.
TEST_F(RecordStartTest, AKilledRunsRecordingIsKeptInTheSaveFolder) {
  const std::string recorded = leave_killed_take(recording_path());

  app_.record->keep_leftover_recording();
  ASSERT_EQ(start(1).body, "true");  // waits for the move on the release lock
  ASSERT_EQ(ops_.lines_with(R"("kept":true)").size(), 1u);
  const fs::path kept = *core::resolve_save_dir(app_.data.core.prefs, *app_.platform.folders) / "tovenix+24-03-05 06-07-05.mp4";
  ASSERT_TRUE(fs::exists(kept));
  EXPECT_EQ(file_text(kept), recorded);
  stop(1);
}

// The user is told in a notice that stays until dismissed, naming the file and the folder, with a button
// that opens the folder. While a capture is open the notice waits (it would close the capture), and it
// goes up once the capture has ended.
// Keeps the notices asked for, as the capture subsystem would show them.
struct NoticeTaker : capture::CaptureService {
  std::vector<capture::Notice> shown;
  void show_notice(capture::Notice notice) override { shown.push_back(std::move(notice)); }
};

TEST_F(RecordStartTest, TheKeptRecordingsNoticeNamesItsFolderWaitsForTheOpenCaptureAndOpensTheFolder) {
  auto taker = std::make_unique<NoticeTaker>();
  const std::vector<capture::Notice>& notices = taker->shown;
  app_.capture = std::move(taker);
  tovenix::testing::ScopedEnv env;
  tovenix::testing::TempDir bin;
  std::ofstream(bin.path() / "xdg-open") << "#!/bin/sh\n";
  fs::permissions(bin.path() / "xdg-open", fs::perms::owner_all);
  env.set("PATH", bin.path().string());
  EXPECT_EQ(call("open_rescued_folder").body, "No recording was kept in this run.");

  (void)leave_killed_take(recording_path());
  app_.data.capture.capture_open = true;
  app_.record->keep_leftover_recording();
  ASSERT_TRUE(pump_until([&] { return ops_.lines_with(R"("kept":true)").size() == 1; }));
  desktop_.main_loop->advance(std::chrono::seconds(5));
  EXPECT_TRUE(notices.empty());
  app_.data.capture.capture_open = false;
  desktop_.main_loop->advance(std::chrono::seconds(2));
  const fs::path folder = *core::resolve_save_dir(app_.data.core.prefs, *app_.platform.folders);
  const std::vector<capture::Notice> told{
      {"rescued", "i18n:notice.rescued.body?name=tovenix%2B24-03-05%2006-07-05.mp4#" + folder.string()}};
  EXPECT_EQ(notices, told);

  EXPECT_EQ(call("open_rescued_folder").body, "null");
  ASSERT_EQ(desktop_.launcher->started.size(), 1u);
  EXPECT_EQ(desktop_.launcher->started[0].program, bin.path() / "xdg-open");
  EXPECT_EQ(desktop_.launcher->started[0].args, std::vector<std::string>{folder.string()});
}

// Too little room for a minute of the recording: refused before anything is written.
TEST(RecordingSpace, AStartNeedsRoomForItsFirstMinute) {
  EXPECT_TRUE(check_recording_space(60'000'000, 1'000'000));
  auto refused = check_recording_space(45'000'000, 1'166'400);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "There is not enough free disk space to record: 45 MB are free and a minute of this recording takes "
            "about 70 MB.");
}

TEST_F(RecordStartTest, AMicrophoneThatDoesNotStartLeavesTheRecordingRunning) {
  desktop_.audio_capture->set_device(platform::AudioEndpoint::Recording, failing_device(std::nullopt));
  ASSERT_EQ(start(1, R"(,"microphone":true)").body, "true");
  EXPECT_EQ(ops_.lines_with(R"("started":false)").size(), 1u);
  run_for(std::chrono::milliseconds(150));
  run_until_recorded();
  const Json stopped = stop(1);
  EXPECT_TRUE(stopped["ok"]) << stopped.dump();
  EXPECT_EQ(ops_.lines_with("\"mic_note\":\"\"").size(), 0u);
}

// The microphone unplugged during the take: the recording goes on (the status does not report a failure
// that would make the page stop it) and tells the page the microphone stopped; the clip is whole.
TEST_F(RecordStartTest, AMicrophoneFailingDuringTheTakeLetsTheRecordingGoOn) {
  desktop_.audio_capture->set_device(platform::AudioEndpoint::Recording, failing_device(3));
  ASSERT_EQ(start(1, R"(,"microphone":true)").body, "true");
  run_for(std::chrono::milliseconds(300));
  const Json status = Json::parse(call("record_status").body);
  EXPECT_EQ(status["failed"], false);
  EXPECT_EQ(status["soundNote"], "microphone");
  const Json stopped = stop(1);
  EXPECT_TRUE(stopped["ok"]) << stopped.dump();
  EXPECT_TRUE(fs::exists(stopped["path"].get<std::string>()));
  EXPECT_GT(stopped["seconds"].get<double>(), 0.2);
  EXPECT_EQ(ops_.lines_with("The device was removed.").size() > 0, true);
}

TEST_F(RecordStartTest, AStartWhoseNumberIsReleasedWhileItWaitsAnswersFalse) {
  std::unique_lock held(app_.data.record.release_lock);
  std::optional<platform::CommandReply> reply;
  std::mutex mutex;
  core::dispatch_command(app_, app_.commands, {"record_start", start_args(3), "capture"},
                         [&](platform::CommandReply r) {
                           std::lock_guard lock(mutex);
                           reply = std::move(r);
                         });
  ASSERT_TRUE(pump_until([&] { return !ops_.lines_with("record-start-try").empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  raise_to(app_.data.record.closed_session_mark, 3);  // what a release of number 3 does
  held.unlock();
  ASSERT_TRUE(pump_until([&] {
    std::lock_guard lock(mutex);
    return reply.has_value();
  }));
  EXPECT_EQ(reply->body, "false");
  EXPECT_EQ(ops_.lines_with(R"("at":"locked")").size(), 1u);
  EXPECT_FALSE(app_.record->running_recording_number());
}

}  // namespace
}  // namespace tovenix::record
