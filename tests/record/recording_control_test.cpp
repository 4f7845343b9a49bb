// Pause, resume, retake, status and the clock probe on a hand-made running session.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "record_fixture.h"

namespace tovenix::record {
namespace {

using Json = nlohmann::json;

class RecordingControlTest : public RecordFixture {
 protected:
  std::string pause(std::string extra = "") { return call("record_pause", R"({"session":1)" + extra + "}").body; }
  std::string resume(std::string probes) { return call("record_resume", R"({"session":1,"probes":)" + probes + "}").body; }
};

TEST_F(RecordingControlTest, PauseAndResumeAlternateAndTheClockContinuesWhereThePauseBegan) {
  auto session = install_session(1);
  session->recorder->lock()->started_at -= std::chrono::milliseconds(600);  // running for 600 ms
  ASSERT_EQ(pause(R"(,"frontMs":1500)"), "null");
  EXPECT_EQ(pause(), "The recorder is not ready for that yet (Paused).");
  {
    auto log = session->log->lock();
    EXPECT_EQ(log->phase, RecorderPhase::Paused);
    EXPECT_EQ(log->recording_time_at_pause, MediaTime::from_ms(500));
  }
  const auto paused_at = session->recorder->lock()->paused_at;
  ASSERT_TRUE(paused_at);
  // The page's clock after the pause (page time 9000 now) maps onto recording time 0.5 onwards.
  ASSERT_EQ(resume(probes_now(9000)), "null");
  EXPECT_EQ(resume(probes_now(9100)), "The recorder is not ready for that yet (Recording).");
  {
    auto log = session->log->lock();
    EXPECT_EQ(log->phase, RecorderPhase::Recording);
    // The probe was taken a moment before the command read the native clock, which moves the anchor's
    // page time by that moment; steps of page time are recording time one for one.
    EXPECT_NEAR(recording_time_of_page(log->anchors, 9250).seconds(), 0.75, 0.05);
    const MediaTime step = recording_time_of_page(log->anchors, 9500) - recording_time_of_page(log->anchors, 9250);
    EXPECT_NEAR(step.ns(), 250'000'000, 1);
  }
  auto record = session->recorder->lock();
  EXPECT_FALSE(record->paused_at);
  EXPECT_GT(record->paused_total.count(), 0);
}

// The page sends the pause after flushing its marks, a while after the user paused: the frames stop at
// the page's instant too, so the annotation clock and the frame clock stand at the same time.
TEST_F(RecordingControlTest, ThePauseStopsBothClocksAtThePagesInstant) {
  auto session = install_session(1);
  {
    auto record = session->recorder->lock();  // the recording has run for 400 ms
    record->started_at -= std::chrono::milliseconds(400);
  }
  ASSERT_EQ(pause(R"(,"frontMs":1100)"), "null");  // the user paused at 100 ms
  double annotations = 0;
  {
    auto log = session->log->lock();
    annotations = log->recording_time_at_pause.seconds();
  }
  auto record = session->recorder->lock();
  ASSERT_TRUE(record->paused_at);
  EXPECT_NEAR(recording_time(*record, *record->paused_at).ms(), annotations * 1000, 1);
}

// A page time far past anything the clock can show (a page that sends a nonsense instant) pauses the
// frames now, not at an instant that overflows the clock.
TEST_F(RecordingControlTest, APauseAtAPageTimeFarAheadStopsTheFramesNow) {
  auto session = install_session(1);
  const RecorderInstant before = RecorderClock::now();
  ASSERT_EQ(pause(R"(,"frontMs":1e300)"), "null");
  const RecorderInstant after = RecorderClock::now();
  auto record = session->recorder->lock();
  ASSERT_TRUE(record->paused_at);
  EXPECT_GE(*record->paused_at, before);
  EXPECT_LE(*record->paused_at, after);
}

TEST_F(RecordingControlTest, ResumeWithoutUsableProbesStaysPaused) {
  auto session = install_session(1);
  ASSERT_EQ(pause(), "null");
  // An empty list is as good as none: no anchor is guessed from the host's clock.
  EXPECT_EQ(resume("[]"), "The annotation clock could not be built (NoProbe).");
  EXPECT_EQ(call("record_resume", R"({"session":1})").body, "The annotation clock could not be built (NoProbe).");
  EXPECT_EQ(session->log->lock()->phase, RecorderPhase::Paused);
  EXPECT_TRUE(session->recorder->lock()->paused_at);
}

TEST_F(RecordingControlTest, RetakeWhilePausedStartsOverRecordingAtOnce) {
  auto session = install_session(1);
  {
    auto record = session->recorder->lock();
    record->frames = 40;
    record->dropped_frames = 2;
    record->last_frame_time = MediaTime::from_ms(1300);
  }
  ASSERT_EQ(pause(), "null");
  const std::uint64_t generation = session->log->lock()->generation;
  ASSERT_EQ(call("record_retake", R"({"session":1,"probes":)" + probes_now(500) + "}").body, "null");
  {
    auto log = session->log->lock();
    EXPECT_EQ(log->phase, RecorderPhase::Recording);
    EXPECT_GT(log->generation, generation);
    EXPECT_NEAR(recording_time_of_page(log->anchors, 600).seconds(), 0.1, 0.05);
    const MediaTime step = recording_time_of_page(log->anchors, 700) - recording_time_of_page(log->anchors, 600);
    EXPECT_NEAR(step.ns(), 100'000'000, 1);
  }
  auto record = session->recorder->lock();
  EXPECT_FALSE(record->paused_at);
  EXPECT_EQ(record->frames, 0u);
  EXPECT_EQ(record->dropped_frames, 0u);
  EXPECT_EQ(record->last_frame_time, std::nullopt);
  EXPECT_EQ(record->retake_epoch, 1u);
}

TEST_F(RecordingControlTest, RefusalsComeInTheirOrderAndChangeNothing) {
  auto session = install_session(1);
  EXPECT_EQ(call("record_pause", R"({"session":2})").body, "Nothing is being recorded.");
  session->log->lock()->session_closed = true;
  EXPECT_EQ(pause(), "The recording session is closed.");
  set_recorder_failure(*session->recorder, "The screen capture session was lost (0x887A0026).");
  EXPECT_EQ(pause(), "The screen capture session was lost (0x887A0026).");
  EXPECT_EQ(session->log->lock()->phase, RecorderPhase::Recording);
  EXPECT_FALSE(session->recorder->lock()->paused_at);
}

TEST_F(RecordingControlTest, StatusReportsTheRunningSessionOrTheEmptyForm) {
  EXPECT_EQ(call("record_status").body, R"({"live":false,"frames":0,"elapsed":0.0,"failed":false})");
  auto session = install_session(1);
  session->recorder->lock()->frames = 12;
  ASSERT_EQ(pause(), "null");
  const Json first = Json::parse(call("record_status").body);
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
  const Json second = Json::parse(call("record_status").body);
  EXPECT_TRUE(first["live"]);
  EXPECT_EQ(first["frames"], 12);
  EXPECT_FALSE(first["failed"]);
  // Paused: the clock stands still.
  EXPECT_EQ(first["elapsed"], second["elapsed"]);
  set_recorder_failure(*session->recorder, "broken");
  EXPECT_TRUE(Json::parse(call("record_status").body)["failed"]);
}

TEST_F(RecordingControlTest, ProbeEchoesThePageTimeWithTheNativeClock) {
  const double before = native_clock_now();
  const Json answer = Json::parse(call("record_probe", R"({"frontBeforeMs":1234.5})").body);
  EXPECT_EQ(answer.begin().key(), "frontBeforeMs");
  EXPECT_EQ(answer["frontBeforeMs"], 1234.5);
  EXPECT_GE(answer["nativeSec"].get<double>(), before);
  EXPECT_LE(answer["nativeSec"].get<double>(), native_clock_now());
}

TEST_F(RecordingControlTest, PageDiagnosticsBecomeLogLines) {
  EXPECT_EQ(call("record_front_stage", R"({"stage":"caps","detail":"exclude:false"})").body, "null");
  EXPECT_EQ(call("record_front_stage", R"({"stage":"chrome"})").body, "null");
  // The log's sanitiser writes a detail as a description of its kind; a missing one stays empty.
  EXPECT_EQ(ops_.lines_with(R"("event":"record-front","stage":"caps","detail":{)").size(), 1u);
  EXPECT_EQ(ops_.lines_with(R"("event":"record-front","stage":"chrome","detail":"")").size(), 1u);
}

}  // namespace
}  // namespace tovenix::record
