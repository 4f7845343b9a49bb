// The mark commands on an open capture: every accepted change reaches the clipboard copy, every refused
// one leaves the marks as they were, and the checks come in each command's own order.

#include <functional>

#include <nlohmann/json.hpp>

#include "capture_fixture.h"

namespace tovenix::capture {
namespace {

using nlohmann::json;

// Commits a selection, sends mark commands as JSON text through the fixture's call, and reads the
// effect back from the clipboard picture, the session's marks, the log and the clip files. The
// helpers fill in arguments for a 200 x 100 stage, so a test spells out only the box, colour or
// reason it is about. A command answers with the body "null" when it is accepted and with the
// message text when it is refused. Marks need a committed selection, so a test commits first
// unless the refusal without one is what it checks.
class MarkCommandsTest : public CaptureFixture {
 protected:
  // A complete record of the marks list, valid by default. Passing a colour name such as "red"
  // instead of the #rrggbb form turns it into a record that is refused.
  static json shape(double x, double y, double w, double h, std::string color = "#ff0000") {
    return {{"kind", "shape"}, {"x", x}, {"y", y}, {"width", w}, {"height", h}, {"color", color},
            {"stroke", 2},     {"shape", "rect"}, {"line", "solid"}, {"radius", 0}, {"fill", "none"},
            {"rotation", 0},   {"marker", false}};
  }
  // Starts from the list record, drops the three keys that adding a rectangle does not send, and
  // puts the stage size beside the remaining fields. In a replace call the stage size stands
  // outside the records instead.
  static json add_args(double x, double y, double w, double h, std::string color = "#ff0000") {
    json args = shape(x, y, w, h, std::move(color));
    for (const char* key : {"kind", "rotation", "marker"}) args.erase(key);
    args["stageWidth"] = 200;
    args["stageHeight"] = 100;
    return args;
  }
  // The list is the whole new state, not an addition, so an empty array removes every mark. The
  // reason decides the logged event: "undo" is logged as undo, "restyle" as replace.
  platform::CommandReply replace(json marks, std::string reason = "draw") {
    return call("replace_rectangles",
                json{{"marks", marks}, {"stageWidth", 200}, {"stageHeight", 100}, {"reason", reason}}.dump());
  }
  // Needs an open session, since value() throws on an empty optional. The guard is a temporary, so
  // the lock is gone again before the next command runs.
  std::size_t mark_count() { return app_.data.capture.session.lock()->value().marks.size(); }
};

TEST_F(MarkCommandsTest, AnAddedRectangleReachesTheClipboardCopy) {
  commit(10, 10, 60, 40);
  const CapturedImage plain = screen_region(10, 10, 60, 40);
  // Pins the picture before the mark, so that the difference found below can only come from the
  // added rectangle.
  ASSERT_EQ(clipboard_picture(), plain);

  ASSERT_EQ(call("add_rectangle", add_args(20, 20, 20, 10).dump()).body, "null");
  auto copy = clipboard_picture();
  ASSERT_TRUE(copy);
  // The outline's top-left corner, relative to the selection, is now red.
  const std::size_t corner = (10 * 60 + 10) * 4;
  // Row 10, column 10 of a picture 60 pixels wide is pixel 610, so its four RGBA bytes start at
  // 2440.
  EXPECT_EQ(std::vector<std::uint8_t>(copy->pixels.begin() + corner, copy->pixels.begin() + corner + 4),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_NE(copy, plain);
  // The logged box is relative to the selection: 20 - 10 = 10 on both axes.
  EXPECT_EQ(log_.lines_with(R"("event":"rectangle","x":10,"y":10,"width":20,"height":10)").size(), 1u);

  // Replacing with an empty list renders the plain selection again.
  ASSERT_EQ(replace(json::array(), "undo").body, "null");
  EXPECT_EQ(clipboard_picture(), plain);
  EXPECT_EQ(log_.lines_with(R"("event":"undo","count":0)").size(), 1u);
}

TEST_F(MarkCommandsTest, ACaptureKeepsOneClipFileThroughItsChangesAndCopies) {
  commit(10, 10, 60, 40);
  ASSERT_EQ(call("add_rectangle", add_args(20, 20, 20, 10).dump()).body, "null");
  ASSERT_EQ(replace(json::array({shape(20, 20, 10, 10)}), "restyle").body, "null");
  ASSERT_EQ(replace(json::array(), "undo").body, "null");
  ASSERT_EQ(call("copy_current").body, "null");
  // Each write replaced the clipboard's file list, so the clip files it named before are gone.
  EXPECT_EQ(clip_files(), desktop_.clipboard->content().files);
  // The comparison above would also hold for two empty lists; the count rules that out.
  EXPECT_EQ(clip_files().size(), 1u);
}

// What changes and copies cost in drawings of the marks and encodings of the picture: each change keeps
// the clipboard current with one of each, a copy of what the clipboard holds already costs nothing, a
// copy after another program's costs one of each again, and the bitmap waits for a program to read it.
TEST_F(MarkCommandsTest, EachChangeRendersAndEncodesOnceAndACopyOfItNothing) {
  using testing::WorkSince;
  constexpr std::uint64_t kChanges = 3;
  for (core::CopyAs copy_as : {core::CopyAs::Png, core::CopyAs::Jpeg, core::CopyAs::Webp}) {
    SCOPED_TRACE(static_cast<int>(copy_as));
    app_.data.core.prefs.lock()->copy_as = copy_as;
    // Must come before the commit: this is the text that cancelling at the end of the round has to
    // bring back.
    desktop_.clipboard->put_from_other_program(platform::ClipboardContent{.text = "earlier"});
    commit(10, 10, 60, 40);

    // Counting starts where the object is made, so it stands after the commit and leaves the
    // commit's own drawing and encoding out.
    const WorkSince changes;
    for (std::uint64_t n = 0; n < kChanges; ++n) {
      // The boxes start at x = 20, 21 and 22, so each addition really changes the picture.
      ASSERT_EQ(call("add_rectangle", add_args(20.0 + n, 20, 20, 10).dump()).body, "null");
    }
    EXPECT_EQ(changes[PictureWork::Render], kChanges);
    EXPECT_EQ(changes.encodes(), kChanges);
    EXPECT_EQ(changes[PictureWork::Bmp], 0u);

    const WorkSince copy;
    ASSERT_EQ(call("copy_current").body, "null");
    EXPECT_EQ(copy[PictureWork::Render], 0u);
    EXPECT_EQ(copy.encodes(), 0u);

    // Takes the clipboard away from the capture, so the same copy command that was free a moment
    // ago has to do its work again.
    desktop_.clipboard->put_from_other_program(platform::ClipboardContent{.text = "other"});
    const WorkSince copy_again;
    ASSERT_EQ(call("copy_current").body, "null");
    EXPECT_EQ(copy_again[PictureWork::Render], 1u);
    EXPECT_EQ(copy_again.encodes(), 1u);
    EXPECT_EQ(clip_files(), desktop_.clipboard->content().files);

    // Closing without keeping the copy puts the earlier text back, and the clip file goes with it.
    ASSERT_EQ(call("cancel_capture", R"({"keepClipboard":false})").body, "null");
    EXPECT_EQ(desktop_.clipboard->content().text, "earlier");
    EXPECT_EQ(clip_files(), std::vector<std::filesystem::path>{});
  }
}

TEST_F(MarkCommandsTest, ACopyAfterAChangeWritesOnlyWhenTheClipboardNoLongerHoldsIt) {
  struct Case {
    const char* name;
    // Runs after the change has reached the clipboard and before the copy, which makes it the only
    // difference between the cases.
    std::function<void()> between;
    bool writes;
  } cases[] = {
      {"nothing since the change", [] {}, false},
      {"another program wrote since",
       [this] { desktop_.clipboard->put_from_other_program(platform::ClipboardContent{.text = "other"}); }, true},
      {"another format chosen since", [this] { app_.data.core.prefs.lock()->copy_as = core::CopyAs::Jpeg; }, true},
  };
  commit(10, 10, 60, 40);
  // The cases share one capture and its preferences, so their order matters: the JPEG choice stays
  // in force once made and is therefore last, where the check after the loop reads its file.
  // Adding a mark first puts the capture's own picture back on the clipboard, so no case inherits
  // another program's text.
  for (const Case& c : cases) {
    ASSERT_EQ(call("add_rectangle", add_args(20, 20, 20, 10).dump()).body, "null") << c.name;
    const auto changed = clipboard_picture();
    ASSERT_TRUE(changed) << c.name;
    c.between();
    const std::uint64_t before = desktop_.clipboard->sequence_number();
    ASSERT_EQ(call("copy_current").body, "null") << c.name;
    // A write moves the sequence number, so comparing it with the value from before the copy tells
    // whether the command wrote.
    EXPECT_EQ(desktop_.clipboard->sequence_number() != before, c.writes) << c.name;
    EXPECT_EQ(clipboard_picture(), changed) << c.name;
    // The session's number must match the clipboard's whether the copy wrote or not. Another
    // program's write is what sets the two apart.
    EXPECT_EQ(app_.data.capture.session.lock()->value().clipboard_seq, desktop_.clipboard->sequence_number()) << c.name;
  }
  EXPECT_EQ(desktop_.clipboard->content().files.at(0).extension(), ".jpg");
}

TEST_F(MarkCommandsTest, ReplaceIsAllOrNothingAndNamesItsEvent) {
  commit(0, 0, 100, 80);
  ASSERT_EQ(replace(json::array({shape(1, 1, 10, 10)}), "restyle").body, "null");
  EXPECT_EQ(log_.lines_with(R"("event":"replace","count":1)").size(), 1u);
  // Two good records come before the bad one. If records were applied as they are read, the list
  // would have changed by the time "red" is refused.
  auto reply = replace(json::array({shape(1, 1, 10, 10), shape(2, 2, 10, 10), shape(3, 3, 10, 10, "red")}));
  EXPECT_EQ(reply.kind, platform::CommandReply::Kind::Error);
  // The one mark is left from the accepted replace above.
  EXPECT_EQ(mark_count(), 1u);
}

TEST_F(MarkCommandsTest, ChecksComeInEachCommandsOrder) {
  struct Case {
    const char* name;
    std::string command;
    json args;
    std::string error;
  } cases[] = {
      // A bad colour and a box outside the selection: the box is checked first when adding.
      {"add: box first", "add_rectangle", add_args(150, 90, 20, 5, "red"), "Drag inside the selection."},
      {"add: half outside is fine", "add_rectangle", add_args(90, 70, 40, 40), ""},
      {"revise: index past the end", "revise_rectangle",
       {{"stageWidth", 200}, {"color", "#00ff00"}, {"stroke", 3}, {"shape", "rect"}, {"line", "dash"},
        {"radius", 0}, {"fill", "none"}, {"index", 5}},
       "That shape is no longer there."},
      {"reshape: unknown shape before anything else", "reshape_rectangle",
       {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}, {"stageWidth", 200}, {"stageHeight", 100},
        {"rotation", 0}, {"shape", "star"}, {"index", 9}},
       "Pick a rectangle or an ellipse."},
  };
  // Against this selection a box at (150, 90) lies wholly outside, while one from (90, 70) to
  // (130, 110) still overlaps it by 10 x 10 and is accepted.
  commit(0, 0, 100, 80);
  // Only the second case adds a mark, so the indexes 5 and 9 are both past the end. The reshape
  // case is wrong in its index too, yet it must be answered about its shape.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = call(c.command, c.args.dump());
    EXPECT_EQ(reply.body, c.error.empty() ? "null" : c.error);
  }
  // In a list record the style is checked before the box.
  auto listed = json::array({shape(150, 90, 20, 5, "red")});
  // The same box and colour drew "Drag inside the selection." from add_rectangle above.
  EXPECT_EQ(replace(listed).body, "Pick a color.");
}

TEST_F(MarkCommandsTest, ReviseAndReshapeChangeOnlyTheirOwnFields) {
  commit(0, 0, 100, 80);
  ASSERT_EQ(call("add_rectangle", add_args(10, 10, 30, 20).dump()).body, "null");
  ASSERT_EQ(call("revise_rectangle", json{{"stageWidth", 200}, {"color", "#00ff00"}, {"stroke", 4}, {"shape", "rect"},
                                          {"line", "dash"}, {"radius", 6}, {"fill", "none"}, {"index", 0}}
                                         .dump())
                .body,
            "null");
  // Sends no colour, stroke or line, so those must still be the revised ones afterwards.
  ASSERT_EQ(call("reshape_rectangle", json{{"x", 20}, {"y", 20}, {"width", 40}, {"height", 30}, {"stageWidth", 200},
                                           {"stageHeight", 100}, {"rotation", 30}, {"shape", "ellipse"}, {"index", 0}}
                                          .dump())
                .body,
            "null");
  // The guard is kept in a variable because mark below refers into the session's own list and must
  // not be read after the lock is released.
  auto session = app_.data.capture.session.lock();
  const auto& mark = std::get<marks::ShapeMark>((*session)->marks.at(0));
  EXPECT_EQ(std::tuple(mark.x, mark.y, mark.width, mark.height), std::tuple(20u, 20u, 40u, 30u));
  EXPECT_EQ(mark.rotation, 30);
  EXPECT_EQ(mark.shape, marks::ShapeKind::ellipse);
  EXPECT_EQ(mark.radius, 0u);  // only a rectangle keeps its corner radius
  // Colour and line come from the revise call and have survived the reshape, which set the box,
  // rotation and shape.
  EXPECT_EQ(mark.color, (marks::Rgba{0, 255, 0, 255}));
  EXPECT_EQ(mark.line, marks::LineStyle::dash);
}

TEST_F(MarkCommandsTest, PenMarksCannotBeRevisedAndNothingWorksWithoutASelection) {
  // An open capture with no selection and no capture at all are refused with different texts; the
  // cancel below moves from the first state to the second.
  open_capture();
  EXPECT_EQ(call("add_rectangle", add_args(1, 1, 10, 10).dump()).body, "Copy a region before drawing.");
  call("cancel_capture", "{}");
  EXPECT_EQ(call("add_rectangle", add_args(1, 1, 10, 10).dump()).body, "Nothing is captured yet.");

  commit(0, 0, 100, 80);
  json pen = {{"kind", "pen"}, {"points", json::array({json{{"x", 1}, {"y", 1}}, json{{"x", 20}, {"y", 20}}})},
              {"color", "#0000ff"}, {"stroke", 2}, {"highlight", false}, {"line", "solid"}, {"blend", "translucent"}};
  ASSERT_EQ(replace(json::array({pen})).body, "null");
  // Index 0 exists, so the refusal comes from the kind of the mark and not from a missing entry.
  EXPECT_EQ(call("revise_rectangle", json{{"stageWidth", 200}, {"color", "#00ff00"}, {"stroke", 3}, {"shape", "rect"},
                                          {"line", "solid"}, {"radius", 0}, {"fill", "none"}, {"index", 0}}
                                         .dump())
                .body,
            "Pick a shape before changing it.");
}

}  // namespace
}  // namespace tovenix::capture
