// Finding, releasing and stopping the running recording, on hand-made sessions.

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "record/record_stop.h"
#include "record_fixture.h"

namespace tovenix::record {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Adds nothing to RecordFixture and serves as the suite name for these tests, the one in the
// reopened namespace at the end of the file included.
class RecordingSessionTest : public RecordFixture {};

// The slot holds 5 while the closed mark is still below it, so 4 and 6 fail only because they are
// not the running number.
TEST_F(RecordingSessionTest, OnlyTheRunningNumberAboveTheClosedMarkFindsTheSession) {
  install_session(5);
  EXPECT_TRUE(find_running_session(app_.data.record, 5));
  EXPECT_EQ(find_running_session(app_.data.record, 4).error(), "Nothing is being recorded.");
  EXPECT_EQ(find_running_session(app_.data.record, 6).error(), "Nothing is being recorded.");
  // Only the mark moves here and the session stays installed, so the refusal that follows comes
  // from the mark alone. A number equal to the mark already counts as closed.
  app_.data.record.closed_session_mark.store(5);
  EXPECT_EQ(find_running_session(app_.data.record, 5).error(), "Nothing is being recorded.");
}

TEST_F(RecordingSessionTest, ReleasingTheRunningSessionStopsItDeletesTheFileAndMakesItsNumberStale) {
  // This handle outlives the release, which empties the running slot, so the path, thread and log
  // can still be checked afterwards.
  auto session = install_session(3);
  const fs::path file = session->path;
  app_.record->release_recording(3);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(session->frame_grab_thread.joinable());
  EXPECT_TRUE(session->log->lock()->session_closed);
  EXPECT_EQ(app_.data.record.closed_session_mark.load(), 3u);
  EXPECT_FALSE(app_.record->running_recording_number());
  EXPECT_EQ(ops_.lines_with("\"record-release\"").size(), 1u);
  // A start carrying the released number is stale on entry and changes nothing.
  EXPECT_EQ(call("record_start", R"({"session":3,"hole":[0,0,100,100],"stageWidth":400,"stageHeight":300,
                                    "fps":30,"systemAudio":false,"microphone":false})")
                .body,
            "false");
  // The log line tells which check turned the start away: "entry" is the one on arrival, while
  // "locked" is logged when a number goes stale during the wait for the release lock.
  EXPECT_EQ(ops_.lines_with("\"at\":\"entry\"").size(), 1u);
}

// A release after the stop compares the released number with the latest started one: with 7
// against 4 the file stays, with 4 against 4 it is deleted.
TEST_F(RecordingSessionTest, ReleasingAStoppedRecordingKeepsTheFileOnlyWhenANewerOneWasStarted) {
  struct Case {
    std::uint64_t latest;  // latest started number when the release comes
    bool kept;
  };
  for (const Case c : {Case{7, true}, Case{4, false}}) {
    install_session(4);
    Json stopped = Json::parse(call("record_stop", R"({"session":4})").body);
    ASSERT_TRUE(fs::exists(stopped["path"].get<std::string>()));
    raise_to(app_.data.record.latest_started_session, c.latest);
    app_.record->release_recording(4);
    EXPECT_EQ(fs::exists(stopped["path"].get<std::string>()), c.kept) << c.latest;
    // Both rounds use number 4. Left as they are, the closed mark raised by the release would make
    // the second session stale, and a latest number of 7 would make its file look superseded and
    // be kept.
    app_.data.record.closed_session_mark.store(0);
    app_.data.record.latest_started_session.store(0);
  }
}

TEST_F(RecordingSessionTest, StopAnswersWithTheFileAndASecondStopFindsNothing) {
  auto session = install_session(2);
  // Lets some recording time pass, so that the length checked below is above zero.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Json first = Json::parse(call("record_stop", R"({"session":2,"lastSeq":0})").body);
  EXPECT_GT(first["seconds"].get<double>(), 0.0);
  EXPECT_EQ(first["path"], session->path);
  EXPECT_TRUE(first["ok"]);
  EXPECT_TRUE(first["sealed"]);
  EXPECT_TRUE(first["failure"].is_null());
  EXPECT_TRUE(fs::exists(session->path));
  EXPECT_TRUE(session->stopped);
  // A stopped recording whose file is still on disk counts as unsaved, although no session is
  // running any more.
  EXPECT_TRUE(app_.record->holds_unsaved_recording());

  const Json second = Json::parse(call("record_stop", R"({"session":2})").body);
  // The path is still answered once the session has left the slot, but ok is false with no failure
  // text, which sets a repeated stop apart from one that went wrong.
  EXPECT_EQ(second, Json::parse(R"({"seconds":0,"path":")" + session->path + R"(","ok":false,"sealed":false,"failure":null})"));
  EXPECT_EQ(ops_.lines_with("record-stop-absent").size(), 1u);
  // The stop does not make the number stale: only the slot is empty.
  EXPECT_EQ(app_.data.record.closed_session_mark.load(), 0u);
  EXPECT_EQ(call("record_pause", R"({"session":2})").body, "Nothing is being recorded.");
}

// The writer counts the frames it was handed apart from the repeats that fill its grid: the stop line
// reports both as they are.
TEST_F(RecordingSessionTest, TheStopLineCountsRealFramesAsTheWriterDoes) {
  WriterSummary written;
  written.frames = 50;
  written.duplicates = 10;
  // The braces give the writer's outcome: no failure text, then the summary that the stop reads.
  install_session(2, {std::nullopt, written});
  ASSERT_TRUE(Json::parse(call("record_stop", R"({"session":2})").body)["ok"]);
  const auto lines = ops_.lines_with("\"record-pipeline-stop\"");
  ASSERT_EQ(lines.size(), 1u);
  const Json line = Json::parse(lines[0]);
  // The 10 repeats are not part of the 50, so taking them away again would wrongly give 40.
  EXPECT_EQ(line["real"], 50);
  EXPECT_EQ(line["duplicate"], 10);
}

// The page says its last event was number 5 but the log holds none, hence "0 of 5". The video
// itself was finished, so only the annotations are reported as incomplete.
TEST_F(RecordingSessionTest, AMissingEventFailsTheBarrierButKeepsTheFile) {
  auto session = install_session(2);
  const Json stopped = Json::parse(call("record_stop", R"({"session":2,"lastSeq":5})").body);
  EXPECT_FALSE(stopped["ok"]);
  EXPECT_FALSE(stopped["sealed"]);
  EXPECT_EQ(stopped["failure"], "The annotation barrier is missing events (0 of 5).");
  EXPECT_TRUE(fs::exists(session->path));
  EXPECT_EQ(ops_.lines_with("\"sealed\":false").size(), 2u);  // the barrier line and the stop line
}

TEST_F(RecordingSessionTest, AFailedWriterDeletesTheFile) {
  auto session = install_session(2, {"The MP4 file could not be finished."});
  // Without a session number the stop takes whichever recording is running.
  const Json stopped = Json::parse(call("record_stop", "{}").body);
  EXPECT_FALSE(stopped["ok"]);
  EXPECT_EQ(stopped["failure"], "The MP4 file could not be finished.");
  EXPECT_EQ(stopped["seconds"], 0);  // no clip is left to play
  EXPECT_FALSE(fs::exists(session->path));
  EXPECT_FALSE(app_.record->holds_unsaved_recording());
}

// The pause at page time 1500 lies 500 ms after the anchor at 1000. Were the stop's own page time
// of 999999 used instead, the time line would end near 999 seconds.
TEST_F(RecordingSessionTest, AStopWhilePausedEndsTheTimeLineAtThePause) {
  auto session = install_session(2);
  ASSERT_EQ(call("record_pause", R"({"session":2,"frontMs":1500})").body, "null");
  (void)call("record_stop", R"({"session":2,"frontMs":999999})");
  // The first anchor ties page time 1000 to recording time 0.
  EXPECT_EQ(session->log->lock()->stop_time, MediaTime::from_ms(500));
}

// Each case starts from a fresh log and spoils one thing, except the second, which spoils two to
// show which is reported first.
TEST_F(RecordingSessionTest, BarrierRulesInOrder) {
  struct Case {
    std::function<void(AnnotationLog&)> set_up;
    std::optional<std::string> failure;
  };
  const Case cases[] = {
      {[](AnnotationLog&) {}, std::nullopt},
      {[](AnnotationLog& log) {
         // With no events, a target of 9 would by itself give "0 of 9", so getting this text back
         // proves that an earlier failure is reported before the count is checked.
         log.failure_text = "An annotation arrived after its frame was already written.";
         log.barrier_target = 9;
       },
       "An annotation arrived after its frame was already written."},
      {[](AnnotationLog& log) { log.barrier_target = 3; }, "The annotation barrier is missing events (0 of 3)."},
      {[](AnnotationLog& log) {
         // A 2 by 2 raster at four bytes a pixel takes 16 bytes. With 15 it is one short and is
         // treated as missing, and the message names object 9 from the event's last field.
         log.events.push_back(AnnotationEvent{SetText{"a", std::vector<std::uint8_t>(15), 2, 2}, 0, 1, {}, 9});
       },
       "The annotation barrier is missing the text raster for object 9."},
      {[](AnnotationLog& log) { log.closed = true; }, "The annotation barrier could not be sealed (SessionClosed)."},
  };
  for (const Case& c : cases) {
    AnnotationLog log;
    c.set_up(log);
    EXPECT_EQ(seal_annotation_barrier(log), c.failure);
    // The log may be marked sealed only when no rule failed.
    EXPECT_EQ(log.sealed, !c.failure);
  }
}

}  // namespace
}  // namespace tovenix::record

namespace tovenix::record {
namespace {

TEST_F(RecordingSessionTest, MicrophoneSettingsOpenTheFirstSoundSettingsProgramOnThePath) {
  tovenix::testing::ScopedEnv env;
  tovenix::testing::TempDir bin;
  // The stream is a temporary that closes at the end of this statement, so the script is fully
  // written before its permissions change.
  std::ofstream(bin.path() / "pavucontrol") << "#!/bin/sh\n";
  std::filesystem::permissions(bin.path() / "pavucontrol", std::filesystem::perms::owner_all);
  // A relative entry is skipped: what it finds would depend on the working folder.
  env.set("PATH", "relative:" + bin.path().string());
  app_.record->open_microphone_settings();
  ASSERT_EQ(desktop_.launcher->started.size(), 1u);
  EXPECT_EQ(desktop_.launcher->started[0].program, bin.path() / "pavucontrol");
  // With no settings program to be found the call returns without starting anything, so the count
  // below stays at the one launch from before.
  env.set("PATH", "/nonexistent-folder");
  app_.record->open_microphone_settings();
  EXPECT_EQ(desktop_.launcher->started.size(), 1u);
}

}  // namespace
}  // namespace tovenix::record
