/*
 * Drives the recording editor's commands by name, with JSON arguments, as a page would send them,
 * and checks what comes back. The fixture starts a fake desktop, installs the commands on an App
 * and leaves a two-second recording at the temporary recording path, where the commands look for
 * it, since they are given no path. A command's effects are then read from its reply, the written
 * files, the fake clipboard and save dialog, the ops log and the shared export state. The clock
 * parser has a table test of its own that needs no fixture.
 */
#include "record/edit/edit_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/dispatcher.h"
#include "platform/fake/fake_platform.h"
#include "record/edit/export_run.h"
#include "record/edit/install.h"
#include "record/export/gif_export.h"
#include "record/edit/record_clock.h"
#include "core/ops_log.h"
#include "record/temp_recording_path.h"
#include "recording_fixture.h"
#include "support/ops_log_capture.h"
#include "support/page_calls.h"

namespace tovenix::record::edit {
namespace {

namespace fs = std::filesystem;

// Surrounding spaces are dropped and a value outside the range moves to its nearest end. Signs,
// fractions, inner spaces and a second colon are refused rather than read in part.
TEST(RecordClock, ReadsMinutesAndSecondsIntoTheRange) {
  struct Case {
    const char* text;
    double start, end;
    // Empty when the text must be refused, which is not the same as an answer of zero.
    std::optional<double> want;
  };
  // "1:15" is 1 * 60 + 15 = 75. "61:00" is 3660, which fits a range up to 5000 but becomes 100
  // when the range ends there. A range given backwards, 10 to 5, works as 5 to 10, so 3 rises to 5
  // and 7 stays. Seconds stop at 59 even without minutes, so "60" is refused though 60 lies in the
  // range.
  const Case cases[] = {
      {"1:15", 0, 100, 75},   {" 01 : 05 ", 0, 100, 65}, {"0:7", 0, 100, 7},       {"12", 0, 100, 12},
      {"59", 0, 100, 59},     {"61:00", 0, 5000, 3660},  {"61:00", 0, 100, 100},   {"3", 10, 5, 5},
      {"7", 10, 5, 7},        {"60", 0, 100, {}},        {"75", 0, 100, {}},       {"", 0, 100, {}},
      {":30", 0, 100, {}},    {"1:", 0, 100, {}},        {"1:60", 0, 100, {}},     {"1.5", 0, 100, {}},
      {"-3", 0, 100, {}},     {"1:2:3", 0, 100, {}},     {"1 2", 0, 100, {}},      {"+4", 0, 100, {}},
      {std::string(400, '9').c_str(), 0, INFINITY, {}},  // more minutes than a double holds
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_record_clock(c.text, c.start, c.end), c.want) << '"' << c.text << '"';
  }
}

using OpsLogFile = tovenix::testing::LogCapture;

// The order of the fields matters: desktop_ is built on the path of temp_, and app_ holds on to
// desktop_.platform and tasks_, so app_ comes last and is destroyed first.
class EditCommandsTest : public ::testing::Test {
 protected:
  EditCommandsTest() : desktop_(temp_.path()) {
    app_.main_thread_id.set(std::this_thread::get_id());
    EXPECT_TRUE(desktop_.shell->start({}));
    install(app_, app_.commands);
    // Settings go to the test's own folder, because a save changes them by remembering the folder
    // it wrote to.
    app_.data.core.prefs.lock()->config_path = temp_.path() / "settings.conf";
    // 20 frames at 10 frames a second make 2 seconds, with sound, so the ranges used below fall
    // inside it.
    testing::make_recording(make_temp_recording_path(*desktop_.folders).value(), {64, 48, 10, 20, true});
  }

  template <class Pred>
  bool pump_until(Pred done) {
    return tovenix::testing::pump_until(*desktop_.main_loop, done, std::chrono::seconds(30));
  }

  // Pumps the main loop until the reply is there, for at most 30 seconds. The label "capture"
  // names the calling window, and it comes back as the save dialog's parent in the save test.
  platform::CommandReply call(std::string name, std::string args) {
    return tovenix::testing::call_as_page(app_, app_.commands, *desktop_.main_loop, std::move(name), std::move(args),
                                          "capture", std::chrono::seconds(30));
  }

  // Gathers the payloads in the order they were sent, whichever window they went to, so front() is
  // the first report of the export.
  std::vector<nlohmann::json> progress_events() const {
    std::vector<nlohmann::json> found;
    for (const auto& [target, event] : desktop_.shell->emissions())
      if (event.event == "record-export-progress") found.push_back(nlohmann::json::parse(event.payload_json));
    return found;
  }

  fs::path clipboard_folder() const { return desktop_.folders->private_temp().value() / "tovenix-clipboard"; }

  OpsLogFile ops_;
  tovenix::testing::TempDir temp_;
  // Kept apart from temp_ so that a test can ask for this folder to be empty, or for its path to
  // be missing from the log.
  tovenix::testing::TempDir saves_;
  platform::fake::FakeDesktop desktop_;
  TaskRuntime tasks_;
  core::App app_{desktop_.platform, tasks_};
};

// A start of 9.95 leaves less than a tenth of a second before 10, so it moves back to 9.9 and the
// end of 3 rises to 10. A total of 0.05 is shorter than that tenth, and the answer is then the
// whole recording.
TEST_F(EditCommandsTest, TrimAnswersTheClampedRange) {
  EXPECT_EQ(call("record_trim", R"({"start":9.95,"end":3,"total":10})").body, R"({"end":10.0,"start":9.9})");
  EXPECT_EQ(call("record_trim", R"({"start":1,"end":3,"total":0.05})").body, R"({"end":0.05,"start":0.0})");
  EXPECT_EQ(call("record_clock", R"({"text":"0:07","start":1,"end":20})").body, "7.0");
  EXPECT_EQ(call("record_clock", R"({"text":"0:60","start":1,"end":20})").body, "null");
}

TEST_F(EditCommandsTest, SaveAsksWhereThenWritesTheRangeThere) {
  const fs::path chosen = saves_.path() / "clip.gif";
  // The fake dialog hands out queued answers, so this must be queued before the call that opens
  // it.
  desktop_.save_dialog->answers.push_back(std::optional<fs::path>(chosen));
  const auto reply = call("record_save", R"({"start":0.5,"end":1.5,"format":"gif"})");
  ASSERT_FALSE(reply.kind == platform::CommandReply::Kind::Error) << reply.body;
  EXPECT_EQ(reply.body, "true");
  ASSERT_EQ(desktop_.save_dialog->asked.size(), 1u);
  const auto& asked = desktop_.save_dialog->asked[0];
  EXPECT_EQ(asked.title, "Save recording");
  EXPECT_EQ(asked.filter_name, "GIF");
  EXPECT_EQ(asked.filter_extension, "gif");
  EXPECT_EQ(asked.parent_label, "capture");
  EXPECT_TRUE(asked.file_name.starts_with("tovenix+") && asked.file_name.ends_with(".gif")) << asked.file_name;
  // At 10 frames a second the range takes the frames at 0.5, 0.6 and so on to 1.5, both ends
  // included: 11 frames.
  EXPECT_EQ(check_gif_file(chosen).frames, 11);
  EXPECT_EQ(app_.data.core.export_busy.load(), 0u);
  // The folder picked in the dialog is remembered, without the file name.
  EXPECT_EQ(app_.data.core.prefs.lock()->save_dir, saves_.path().string());

  const auto lines = ops_.lines_with("\"record-save\"");
  ASSERT_EQ(lines.size(), 1u);
  // 11 frames of a tenth of a second give 1.100, not the 1.0 between the two ends. The destination
  // is logged as "user-file", and the check after this one makes sure the real folder is not in
  // the line.
  EXPECT_NE(lines[0].find(R"("saved":true,"seconds":1.100,"format":"gif","path":"user-file")"), std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[0].find(saves_.path().string()), std::string::npos);
  const auto progress = progress_events();
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front()["format"], "gif");
  EXPECT_EQ(progress.front()["done"], 0.0);
}

TEST_F(EditCommandsTest, CancelledDialogAndUnknownFormatsLeaveNothingBehind) {
  // No answer is queued, which the dialog reports as cancelled. That is a normal reply of false
  // and not an error.
  const auto cancelled = call("record_save", R"({"start":0,"end":1,"format":"webm"})");
  EXPECT_EQ(cancelled.body, "false");
  const auto lines = ops_.lines_with("\"record-save\"");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(R"("saved":false,"cancelled":true,"format":"webm")"), std::string::npos) << lines[0];

  // Format names are matched by exact case. The refusal comes before the dialog opens, so the
  // count of questions below is still the one from the cancelled save.
  for (const char* command : {"record_save", "record_copy"}) {
    const auto upper = call(command, R"({"start":0,"end":1,"format":"WEBM"})");
    ASSERT_TRUE(upper.kind == platform::CommandReply::Kind::Error) << command;
    EXPECT_EQ(upper.body, "Unknown file type.");
  }
  EXPECT_EQ(desktop_.save_dialog->asked.size(), 1u);
  EXPECT_EQ(app_.data.core.export_busy.load(), 0u);
}

TEST_F(EditCommandsTest, CopyPutsTheExportedFileOnTheClipboard) {
  // Set beforehand so that the check after the copy can see it being cleared.
  app_.data.record.finished_unsaved = true;
  const auto reply = call("record_copy", R"({"start":0,"end":1,"format":"webm"})");
  ASSERT_FALSE(reply.kind == platform::CommandReply::Kind::Error) << reply.body;
  EXPECT_EQ(reply.body, "null");
  // The clipboard carries the path of a file, so that file has to stay on disk after a successful
  // copy.
  const auto files = desktop_.clipboard->content().files;
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].parent_path(), clipboard_folder());
  EXPECT_TRUE(files[0].filename().string().ends_with(".webm"));
  const std::string streams = testing::run_reader(
      "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + testing::quoted(files[0]));
  EXPECT_EQ(streams, "vp9\nopus\n");
  // A copied recording no longer holds the updater back.
  EXPECT_FALSE(app_.data.record.finished_unsaved.load());
  EXPECT_EQ(app_.data.core.export_busy.load(), 0u);
  const auto lines = ops_.lines_with("\"record-copy\"");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(R"("format":"webm")"), std::string::npos) << lines[0];
  // Neither the folder nor the generated file name, which starts with "tovenix+", may reach the
  // log.
  EXPECT_EQ(lines[0].find(clipboard_folder().string()), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("tovenix+"), std::string::npos) << lines[0];
}

TEST_F(EditCommandsTest, FailedCopiesAndSavesDeleteWhatTheyMade) {
  // The export itself works here and the clipboard then refuses the file, so the finished export
  // is what has to be deleted.
  desktop_.clipboard->fail_writes("held elsewhere");
  const auto busy = call("record_copy", R"({"start":0,"end":1,"format":"mp4"})");
  ASSERT_TRUE(busy.kind == platform::CommandReply::Kind::Error);
  EXPECT_EQ(busy.body, "The clipboard is busy right now, try copying again.");
  // is_empty throws for a missing path, so the folder itself must remain and only its contents go.
  EXPECT_TRUE(fs::is_empty(clipboard_folder()));

  // The path is the same on each call, so this removes the recording the constructor made. The
  // dialog is still answered, and the export fails after it.
  fs::remove(make_temp_recording_path(*desktop_.folders).value());
  desktop_.save_dialog->answers.push_back(std::optional<fs::path>(saves_.path() / "gone.mp4"));
  const auto gone = call("record_save", R"({"start":0,"end":1,"format":"mp4"})");
  ASSERT_TRUE(gone.kind == platform::CommandReply::Kind::Error);
  EXPECT_EQ(gone.body, "The recording is gone.");
  EXPECT_TRUE(fs::is_empty(saves_.path()));
  EXPECT_EQ(ops_.lines_with("\"record-export-failed\"").size(), 1u);
  EXPECT_EQ(app_.data.core.export_busy.load(), 0u);
}

// Discarding with nothing to discard is no error: the reply is null with or without a session
// number, and the log gives the reason.
TEST_F(EditCommandsTest, DiscardWithoutASessionOnlyNotesIt) {
  EXPECT_EQ(call("record_discard", "{}").body, "null");
  const auto lines = ops_.lines_with("\"record-release\"");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(R"("why":"no-session")"), std::string::npos);
  EXPECT_EQ(call("record_discard", R"({"session":4})").body, "null");
}

TEST_F(EditCommandsTest, CancelReachesTheRunningExportsOnly) {
  // Held by pointer so that this run can end in the middle of the test while the second goes on.
  auto first = std::make_unique<ExportRun>(app_, "gif");
  ExportRun second(app_, "mp4");
  EXPECT_NE(first->id(), second.id());
  EXPECT_EQ(call("record_export_cancel", R"({"id":)" + std::to_string(first->id()) + "}").body, "null");
  EXPECT_TRUE(first->watch().cancelled->load());
  EXPECT_FALSE(second.watch().cancelled->load());
  const fs::path source = make_temp_recording_path(*desktop_.folders).value();
  // The flag is already set when the export starts, so it must stop with the cancel text even
  // though its source is intact.
  auto stopped = export_recording({source, saves_.path() / "x.gif", 0, 1, "gif"}, temp_.path(), &first->watch());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "The export was cancelled.");
  first.reset();
  // Without an id the cancel goes to the runs still registered, here just the second one.
  EXPECT_EQ(call("record_export_cancel", "{}").body, "null");
  EXPECT_TRUE(second.watch().cancelled->load());
  // A run takes itself off the list when it is destroyed, so one of the two is left.
  EXPECT_EQ(app_.data.record_edit.exports.lock()->size(), 1u);
}

}  // namespace
}  // namespace tovenix::record::edit
