// The live annotation commands against a hand-made running recording on the in-memory desktop: ids,
// stage-to-device conversion, the page time of a change, the session checks in their order, refusals
// with their log lines, restyle checks, text rasters and the undo-group boundary.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/dispatcher.h"
#include "core/ops_log.h"
#include "platform/fake/fake_platform.h"
#include "record/live_annotation.h"
#include "record/live_annotation_commands.h"
#include "record/recorder_state.h"
#include "record/recording_slot.h"
#include "support/test_env.h"

namespace tovenix::record {
namespace {

using nlohmann::json;

constexpr std::uint64_t kSession = 7;

json rect(double x, double y, double w, double h) {
  return {{"kind", "shape"}, {"x", x}, {"y", y}, {"width", w}, {"height", h}, {"color", "#ff0000"},
          {"stroke", 2},     {"shape", "rect"}, {"line", "solid"}, {"radius", 0}, {"fill", "none"},
          {"rotation", 0},   {"marker", false}};
}

marks::Mark shape_mark() { return marks::ShapeMark{}; }

class LiveAnnotationTest : public ::testing::Test {
 protected:
  LiveAnnotationTest() {
    env_.set("TOVENIX_OPS_LOG", "on");
    env_.unset("LOCALAPPDATA");
    core::OpsLogPlaces places;
    places.exe_dir = ops_dir_.path();
    core::configure_ops_log(places);
    app_.main_thread_id.set(std::this_thread::get_id());
    // The live commands read marks against the session's stage; a second registration (the engine's own
    // install) is harmless here.
    (void)add_live_annotation_commands(app_.commands);
  }
  ~LiveAnnotationTest() override {
    take_recording_session(app_.data.record, false, 0);
    core::configure_ops_log({});
  }

  // A running recording numbered kSession whose page time 1000 ms is recording time 0, drawn on a stage
  // of 200 x 150 units shown at twice the size, recording the area from (10, 20).
  // With `page_is_native`, the page's clock is the native clock in milliseconds instead.
  std::shared_ptr<RecordingSession> install_session(std::vector<marks::Mark> initial = {}, bool page_is_native = false) {
    auto session = std::make_shared<RecordingSession>();
    const double native = native_clock_now();
    const double page = page_is_native ? 1000 * native : 1000;
    const ProbeInput probe{page, page, native};
    probe_native_ = probe.native_sec;
    session->log = std::make_shared<SharedAnnotationLog>(
        make_event_log(std::span<const ProbeInput>(&probe, 1), probe.native_sec, std::move(initial),
                       frame_slots_for(30))
            .value());
    session->recorder = std::make_shared<RecorderState>(RecorderClock::now());
    session->stage = StageLayout{200, 150, 400, 300, 10, 20, 300, 200};
    auto slot = app_.data.record.recording_slot.lock();
    slot->number = kSession;
    slot->session = session;
    return session;
  }

  platform::CommandReply call(const std::string& name, json args) {
    std::optional<platform::CommandReply> answer;
    core::dispatch_command(app_, app_.commands, {name, args.dump(), "capture"},
                           [&](platform::CommandReply reply) { answer = std::move(reply); });
    return answer.value_or(platform::CommandReply::error("no answer"));
  }
  // The answer's text: the JSON on success, the error text otherwise.
  std::string answer(const std::string& name, json args) { return call(name, std::move(args)).body; }

  std::vector<std::string> ops_lines(const std::string& part) {
    std::vector<std::string> found;
    std::ifstream in(ops_dir_.path() / "ops.jsonl");
    for (std::string line; std::getline(in, line);)
      if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
  }

  double probe_native_ = 0;
  tovenix::testing::ScopedEnv env_;
  tovenix::testing::TempDir ops_dir_;
  tovenix::testing::TempDir temp_;
  platform::fake::FakeDesktop desktop_{temp_.path()};
  TaskRuntime tasks_;
  core::App app_{desktop_.platform, tasks_};
};

TEST_F(LiveAnnotationTest, NewMarksTakeTheNextIdsAndTheirSamplesBecomeDevicePixelsOfTheArea) {
  auto session = install_session({shape_mark(), shape_mark(), shape_mark()});
  json args{{"session", kSession}, {"frontMs", 1100}, {"mark", rect(20, 20, 40, 30)},
            {"samples", json::array({{{"x", 10.25}, {"y", 10}}, {{"x", -3.25}, {"y", 200}}})}};
  EXPECT_EQ(answer("record_begin", args), "[4]");
  args.erase("samples");  // none is as good as an empty list
  EXPECT_EQ(answer("record_begin", args), "[5]");

  auto log = session->log->lock();
  ASSERT_EQ(log->events.size(), 2u);
  const auto& added = std::get<AddMark>(log->events[0].body);
  // x: round(10.25 * 2) - 10 = 11 (half away from zero); round(-6.5) - 10 = -17. y: 20 - 20, 400 - 20.
  EXPECT_EQ(added.samples, (Samples{{11, 0}, {-17, 380}}));
  EXPECT_EQ(log->events[0].target, 4);
  EXPECT_NEAR(log->events[0].time.seconds(), 0.1, 1e-9);
  EXPECT_EQ(log->next_mark_id, 6);
}

TEST_F(LiveAnnotationTest, ThePageTimeIsThePausesThenFrontMsThenTheNativeClock) {
  // Without frontMs a change is stamped with the native clock read as page milliseconds; this recording's
  // page clock is that clock, so the change lands as many seconds after the start as have passed.
  auto session = install_session({shape_mark()}, true);
  const double before = native_clock_now();
  EXPECT_EQ(answer("record_shift", {{"session", kSession}, {"id", 1}, {"dx", 1}, {"dy", 0}}), "null");
  const double after = native_clock_now();
  {
    auto log = session->log->lock();
    ASSERT_EQ(log->events.size(), 1u);
    // Page times pass through milliseconds; a millisecond either way is the clock's own rounding.
    EXPECT_GE(log->events[0].time.seconds(), before - probe_native_ - 1e-3);
    EXPECT_LE(log->events[0].time.seconds(), after - probe_native_ + 1e-3);
    log->phase = RecorderPhase::Paused;
    log->page_time_at_pause = 1000 * after + 500;
  }
  EXPECT_EQ(answer("record_delete", {{"session", kSession}, {"frontMs", 1000 * after + 9000}, {"id", 1}}), "null");
  auto log = session->log->lock();
  ASSERT_EQ(log->events.size(), 2u);
  EXPECT_NEAR(log->events[1].time.seconds(), after - probe_native_ + 0.5, 1e-3)
      << "stamped at the pause, not at frontMs";
}

TEST_F(LiveAnnotationTest, SessionChecksComeFirstAndInTheirOrder) {
  auto session = install_session({shape_mark()});
  const json shift{{"session", kSession}, {"frontMs", 1100}, {"id", 1}, {"dx", 5}, {"dy", 0}};
  json other = shift;
  other["session"] = kSession + 1;
  EXPECT_EQ(answer("record_shift", other), "Nothing is being recorded.");
  app_.data.record.closed_session_mark = kSession;
  EXPECT_EQ(answer("record_shift", shift), "Nothing is being recorded.") << "a released number is stale";
  app_.data.record.closed_session_mark = 0;

  session->log->lock()->session_stopped = true;
  EXPECT_EQ(answer("record_shift", shift), "The recording has already stopped.");
  // The page's count of sent changes is still taken while the stop runs, and may go down.
  EXPECT_EQ(answer("record_report", {{"session", kSession}, {"sent", 9}}), "null");
  EXPECT_EQ(answer("record_report", {{"session", kSession}, {"sent", 4}}), "null");
  EXPECT_EQ(session->log->lock()->sent_count, 4u);

  session->log->lock()->session_closed = true;
  EXPECT_EQ(answer("record_shift", shift), "The recording session is closed.");
  EXPECT_EQ(answer("record_report", {{"session", kSession}, {"sent", 5}}), "The recording session is closed.");
  EXPECT_TRUE(session->log->lock()->events.empty());
  EXPECT_TRUE(ops_lines("record-mark-refused").empty());
}

TEST_F(LiveAnnotationTest, RefusedChangesAreLoggedAndALateOneFailsTheRecording) {
  auto session = install_session({shape_mark()});
  EXPECT_EQ(answer("record_delete", {{"session", kSession}, {"frontMs", 1100}, {"id", 42}}),
            "The annotation was refused (Event(UnknownTarget)).");
  // A face is not something a rectangle has.
  EXPECT_EQ(answer("record_restyle", {{"session", kSession}, {"frontMs", 1100}, {"id", 1}, {"style", {{"face", "ring"}}}}),
            "The annotation was refused (Event(NotApplicable)).");
  json erase{{"kind", "erase"}, {"shape", "rect"}, {"x", 1}, {"y", 1}, {"width", 10}, {"height", 10}, {"size", 4},
             {"original", true}};
  EXPECT_EQ(answer("record_begin", {{"session", kSession}, {"frontMs", 1100}, {"mark", erase}}),
            "The annotation was refused (OriginalErase).");
  EXPECT_EQ(answer("record_reshape", {{"session", kSession}, {"frontMs", 1100}, {"id", 1}, {"mark", erase}}),
            "The annotation was refused (OriginalErase).");

  session->log->lock()->watermark = MediaTime::from_ms(3000);
  // 200 ms late: moved onto the next frame and accepted.
  EXPECT_EQ(answer("record_shift", {{"session", kSession}, {"frontMs", 3800}, {"id", 1}, {"dx", 1}, {"dy", 0}}), "null");
  // 300 ms late: its frame is already written.
  EXPECT_EQ(answer("record_shift", {{"session", kSession}, {"frontMs", 3700}, {"id", 1}, {"dx", 1}, {"dy", 0}}),
            "An annotation arrived after its frame was already written.");

  auto log = session->log->lock();
  EXPECT_EQ(log->events.size(), 1u);
  EXPECT_EQ(log->refused_count, 5u);
  EXPECT_EQ(log->failure_text, "An annotation arrived after its frame was already written.");
  const auto refused = ops_lines("record-mark-refused");
  ASSERT_EQ(refused.size(), 5u);
  // The log's generation, then the reason (texts with more than a code in them the log keeps as a kind).
  EXPECT_NE(refused[0].find("\"session\":" + std::to_string(log->generation) + ",\"reason\":"), std::string::npos)
      << refused[0];
  EXPECT_NE(refused[2].find("\"reason\":\"OriginalErase\""), std::string::npos) << refused[2];
}

TEST_F(LiveAnnotationTest, PreparationErrorsAnswerWithoutTouchingTheLog) {
  auto session = install_session({shape_mark()});
  const json tiny = rect(20, 20, 0, 0);
  struct Case {
    const char* command;
    json args;
    std::string answer;
  };
  const Case cases[] = {
      {"record_restyle", {{"id", 1}, {"style", {{"stroke", 2.5}}}}, "Stroke width is from 1 to 50."},
      {"record_restyle", {{"id", 1}, {"style", {{"color", "red"}}}}, "Pick a color."},
      {"record_restyle", {{"id", 1}, {"style", {{"blend", "screen"}}}}, "Pick transparent or multiply."},
      {"record_restyle", {{"id", 1}, {"style", {{"radius", 91}}}}, "Corner radius is from 0 to 90."},
      {"record_text", {{"id", 1}, {"text", {{"text", "hi"}, {"pixelWidth", 2}, {"pixelHeight", 1}, {"pixels", "AAAA"}}}},
       "The text raster did not come back in one piece."},
  };
  for (Case c : cases) {
    c.args["session"] = kSession;
    c.args["frontMs"] = 1100;
    EXPECT_EQ(answer(c.command, c.args), c.answer) << c.args.dump();
  }
  auto built = call("record_begin", {{"session", kSession}, {"frontMs", 1100}, {"mark", tiny}});
  EXPECT_EQ(built.kind, platform::CommandReply::Kind::Error) << "a mark the builder refuses";
  // Malformed records are the bridge's argument errors.
  for (const json& args : {json{{"session", kSession}, {"id", 1}, {"style", {{"stroke", "2"}}}},
                           json{{"session", kSession}, {"id", 1}, {"style", {{"highlight", 1}}}}}) {
    auto reply = call("record_restyle", args);
    EXPECT_EQ(reply.kind, platform::CommandReply::Kind::Error);
    EXPECT_NE(reply.body.find("invalid args"), std::string::npos) << reply.body;
  }
  for (const json& text : {json::array({"hi", 0, 0, 1, 1}), json{{"text", "hi"}}, json{{"pixels", "AAAA"}},
                           json{{"text", "hi"}, {"pixels", "AAAA"}, {"pixelWidth", -1}}}) {
    auto reply = call("record_text", {{"session", kSession}, {"id", 1}, {"text", text}});
    EXPECT_NE(reply.body.find("invalid args"), std::string::npos) << text.dump() << " " << reply.body;
  }
  auto log = session->log->lock();
  EXPECT_TRUE(log->events.empty());
  EXPECT_EQ(log->refused_count, 0u);
}

TEST_F(LiveAnnotationTest, RestyleScalesSizesToDevicePixels) {
  struct Case {
    StyleInput in;
    StyleChange expected;
  };
  const marks::MarkStage doubled{200, 150, 400, 300, 0, 0, 400, 300};
  const marks::MarkStage halved{400, 300, 200, 150, 0, 0, 200, 150};
  StyleInput stroke;
  stroke.stroke = 2.005;  // within 0.01 of 2
  StyleInput radius_zero;
  radius_zero.radius = 0;
  StyleInput amount;
  amount.amount = 12;
  StyleInput amount_tiny;
  amount_tiny.amount = 0.2;
  StyleChange stroke_out, zero_out, amount_out, tiny_out;
  stroke_out.stroke = 4;
  zero_out.radius = 0;
  amount_out.amount = 24;
  tiny_out.amount = 2;  // at least 1 unit before scaling
  for (const auto& [in, out] : {Case{stroke, stroke_out}, Case{radius_zero, zero_out}, Case{amount, amount_out},
                                Case{amount_tiny, tiny_out}}) {
    auto change = convert_style_input(in, doubled);
    ASSERT_TRUE(change.has_value()) << change.error();
    EXPECT_EQ(change->stroke, out.stroke);
    EXPECT_EQ(change->radius, out.radius);
    EXPECT_EQ(change->amount, out.amount);
  }
  StyleInput radius_one;
  radius_one.radius = 1;
  EXPECT_EQ(convert_style_input(radius_one, halved)->radius, 1u) << "a corner above 0 never becomes 0";
  StyleInput named;
  named.color = "#00ff00";
  named.highlight = true;
  auto change = convert_style_input(named, halved);
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(change->color, (marks::Rgba{0, 255, 0, 255}));
  EXPECT_EQ(change->highlight, true);
  EXPECT_FALSE(change->stroke.has_value());
}

TEST_F(LiveAnnotationTest, OnlyAZeroMoveOfMarkZeroOpensAnUndoGroup) {
  auto session = install_session({shape_mark()});
  const auto shift = [&](int id, double dx, double dy) {
    return answer("record_shift", {{"session", kSession}, {"frontMs", 1100}, {"id", id}, {"dx", dx}, {"dy", dy}});
  };
  // 0.2 and -0.3 units are 0.4 and -0.6 device pixels: round to 0 and -1, a real move.
  EXPECT_EQ(shift(1, 0.2, -0.3), "null");
  // 0.2 and -0.2 units round to nothing: the mark stays where it is and no group opens, but the move
  // is taken like every other, so the page's count of sent changes matches the log's.
  EXPECT_EQ(shift(1, 0.2, -0.2), "null");
  EXPECT_EQ(shift(0, 0, 0), "null");
  auto log = session->log->lock();
  EXPECT_EQ(log->accepted_count, 3u);
  ASSERT_EQ(log->events.size(), 2u);  // both moves of mark 1 fell into one frame
  const auto& moved = std::get<ShiftBy>(std::get<EditMark>(log->events[0].body).edit);
  EXPECT_EQ(moved.dx, 0);
  EXPECT_EQ(moved.dy, -1);
  EXPECT_FALSE(is_group_boundary(log->events[0]));
  EXPECT_TRUE(is_group_boundary(log->events[1]));
  EXPECT_EQ(log->document.group_counter, 1u);
}

TEST_F(LiveAnnotationTest, TextGetsItsNewRasterAndUndoTakesBackTheNewestChange) {
  marks::TextMark text;
  text.width = text.height = 1;
  text.pixels = {1, 2, 3, 4};
  auto session = install_session({text});
  const std::vector<std::uint8_t> raster = {10, 20, 30, 255, 40, 50, 60, 255};
  const std::string pixels = "ChQe/ygyPP8=";  // the raster in base64
  for (const json& payload : {json{{"text", "hi"}, {"x", 3}, {"y", 4}, {"pixelWidth", 2}, {"pixelHeight", 1}, {"pixels", pixels}},
                              json::array({"hi", 3, 4, 2, 1, pixels})}) {
    EXPECT_EQ(answer("record_text", {{"session", kSession}, {"frontMs", 1100}, {"id", 1}, {"text", payload}}), "null");
  }
  {
    auto log = session->log->lock();
    ASSERT_EQ(log->events.size(), 2u);
    const auto& set = std::get<SetText>(log->events[1].body);
    EXPECT_EQ(set.text, "hi");
    EXPECT_EQ(set.raster, raster);
    EXPECT_EQ(set.width, 2u);
    EXPECT_EQ(set.height, 1u);
  }
  EXPECT_EQ(answer("record_begin", {{"session", kSession}, {"frontMs", 1200}, {"mark", rect(1, 1, 20, 20)}}), "[2]");
  EXPECT_EQ(answer("record_undo", {{"session", kSession}, {"frontMs", 1300}}), "null");
  auto log = session->log->lock();
  const auto live = collect_live_marks(log->document);
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].first, 1);
}

// A new text mark must bring its whole raster; an erase of the captured picture has nothing to erase in
// a recording. Reshapes are judged on the erase only.
TEST(LiveMarkRefusal, IncompleteRastersAndOriginalErasesAreRefused) {
  marks::EraseMark original;
  original.original = true;
  marks::TextMark complete;
  complete.width = 2;
  complete.height = 1;
  complete.pixels.assign(8, 1);
  marks::TextMark short_raster = complete;
  short_raster.pixels.pop_back();
  marks::TextMark empty;
  struct Case {
    marks::Mark mark;
    bool new_mark;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {original, true, "OriginalErase"}, {original, false, "OriginalErase"},  {marks::EraseMark{}, true, std::nullopt},
      {complete, true, std::nullopt},    {short_raster, true, "RasterPending"}, {empty, true, "RasterPending"},
      {short_raster, false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto refusal = mark_refusal(c.mark, c.new_mark);
    EXPECT_EQ(refusal ? std::optional(format_timeline_event(*refusal)) : std::nullopt, c.refusal);
  }
}

}  // namespace
}  // namespace tovenix::record
