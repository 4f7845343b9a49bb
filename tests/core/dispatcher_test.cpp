/*
 * Checks the command table as plain data, then drives calls through the dispatcher with handlers
 * that the tests register themselves. A call is looked up by name, has its JSON arguments decoded
 * in table order, runs its handler on the main thread or on a worker according to the command's
 * mode, and comes back as JSON, bytes or an error. The dispatch tests share a fixture whose
 * registry starts with the core's own handlers, so a test can add a handler only for a name that
 * is still free.
 */
#include "core/dispatcher.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <stdexcept>

#include "base/panic.h"
#include "core/command_table.h"
#include "dispatch_support.h"

namespace tovenix::core {
namespace {

using platform::CommandReply;
using testing::expect_error;
using testing::expect_json;

// ---- the table ----

TEST(CommandTable, HoldsEveryCommandWithItsModeAndOwner) {
  auto table = command_table();
  // A command added, removed or switched between modes changes at least one of these counts. 96
  // main and 33 task commands make up the 129, so no entry has another mode.
  ASSERT_EQ(table.size(), 129u);
  EXPECT_EQ(std::ranges::count(table, CommandMode::Main, &CommandDef::mode), 96);
  EXPECT_EQ(std::ranges::count(table, CommandMode::Task, &CommandDef::mode), 33);

  // An owner outside these nine would show up as an extra key. The nine numbers add up to 129
  // again.
  std::map<Subsystem, int> per_owner;
  for (const auto& def : table) ++per_owner[def.owner];
  EXPECT_EQ(per_owner, (std::map<Subsystem, int>{{Subsystem::Capture, 29},
                                                 {Subsystem::Marks, 4},
                                                 {Subsystem::Pins, 25},
                                                 {Subsystem::TextRecognition, 6},
                                                 {Subsystem::LongCapture, 8},
                                                 {Subsystem::Recording, 4},
                                                 {Subsystem::RecordingEdit, 24},
                                                 {Subsystem::Settings, 21},
                                                 {Subsystem::Documents, 8}}));

  // Inserting into names reports false for a name already present, which is how a duplicate shows
  // up.
  std::set<std::string_view> tasks, names;
  for (const auto& def : table) {
    EXPECT_TRUE(names.insert(def.name).second) << def.name;
    EXPECT_GE(def.name.size(), kMinCommandNameLength) << def.name;
    EXPECT_LE(def.name.size(), kMaxCommandNameLength) << def.name;
    // Task names are collected in full, since swapping the modes of two commands would leave the
    // count of 33 unchanged.
    if (def.mode == CommandMode::Task) tasks.insert(def.name);
  }
  EXPECT_EQ(tasks, (std::set<std::string_view>{
                       "copy_current", "element_chain", "copy_color", "pin_current", "fit_pin", "close_pin",
                       "zoom_pin", "pin_wheel", "reset_pin_scale", "fade_pin", "toggle_click_through",
                       "leave_click_through", "fade_click_through", "pin_drag_begin", "pin_drag_end", "flip_pin",
                       "rotate_pin", "straighten_pin", "tuck_pin", "untuck_pin", "confirm_close_all",
                       "dismiss_close_all", "recognize_text", "record_start", "record_stop", "request_microphone",
                       "record_save", "record_copy", "record_discard", "dismiss_settings", "check_for_updates",
                       "open_user_guide", "open_doc"}));
}

// Builds one comparable line by walking the arguments in table order and marking optional ones
// with a question mark, as in "physical: four int32?". The name must exist in the table, since the
// lookup result is dereferenced directly.
std::string describe_args(std::string_view name) {
  std::string text;
  for (const ArgDef& arg : find_command_def(name)->args()) {
    if (!text.empty()) text += ", ";
    text += std::string(arg.key) + ": " + std::string(arg_type_name(arg.type)) + (arg.optional ? "?" : "");
  }
  return text;
}

// Decoding order decides which argument error a call gets, so the longest lists are checked in full.
TEST(CommandTable, ListsArgumentsInDecodingOrder) {
  EXPECT_EQ(describe_args("add_rectangle"),
            "x: number, y: number, width: number, height: number, stageWidth: number, stageHeight: number, "
            "color: text, stroke: number, shape: text, line: text, radius: number, fill: text");
  // Takes the style arguments of add_rectangle in the same order, but only stageWidth of its
  // geometry, and ends with the index. A call lacking both color and index therefore gets the
  // error for color.
  EXPECT_EQ(describe_args("revise_rectangle"),
            "stageWidth: number, color: text, stroke: number, shape: text, line: text, radius: number, fill: text, "
            "index: uint64");
  EXPECT_EQ(describe_args("reshape_rectangle"),
            "x: number, y: number, width: number, height: number, stageWidth: number, stageHeight: number, "
            "rotation: number, shape: text, index: uint64");
  EXPECT_EQ(describe_args("record_start"),
            "session: uint64, hole: OverlayBox, stageWidth: number, stageHeight: number, fps: uint32, "
            "systemAudio: bool, microphone: bool, probes: list of ProbeInput?, marks: list of MarkInput?");
  EXPECT_EQ(describe_args("record_reshape"),
            "session: uint64, frontMs: number?, id: uint32, mark: MarkInput, samples: list of PointInput?");
  EXPECT_EQ(describe_args("set_rec_passthrough"),
            "on: bool, hole: OverlayBox?, chrome: list of OverlayBox, drawing: bool?, dragging: bool?, shown: list of OverlayBox");
  EXPECT_EQ(describe_args("start_long_stitch"),
            "vertical: bool, hole: OverlayBox, grab: OverlayBox?, mask: list of OverlayBox, crossSkip: number?");
  EXPECT_EQ(describe_args("span_overlay_to_second_screen"), "physical: four int32?");
  EXPECT_EQ(describe_args("loupe_pixels"), "x: int64, y: int64");
  EXPECT_EQ(describe_args("open_doc"), "request: DocRequest");
  EXPECT_EQ(describe_args("record_text"), "session: uint64, frontMs: number?, id: uint32, text: TextInput");
}

TEST(CommandTable, MatchesNamesExactly) {
  EXPECT_EQ(find_command_def("preview_rgba")->name, "preview_rgba");
  EXPECT_EQ(find_command_def("fit_pin")->name, "fit_pin");
  EXPECT_EQ(find_command_def("microphone_recording_supported")->name, "microphone_recording_supported");
  // The first seven entries are near misses: another case, a trailing space, a changed last
  // letter, a hyphen for an underscore, nothing at all, a letter too few and a character too many.
  // A lookup that compared only lengths or prefixes, or that folded case, would accept some of
  // them.
  for (std::string_view name : {"Preview_rgba", "preview_rgba ", "preview_rgbb", "preview-rgba", "", "fit_pi",
                                "microphone_recording_supported_", "plugin:window|close"}) {
    EXPECT_FALSE(find_command(name)) << name;
  }
}

// ---- dispatching ----

class Dispatcher : public testing::DispatchTest {};

TEST_F(Dispatcher, AnswersUnknownNamesWithTheShellsText) {
  for (std::string name : std::vector<std::string>{"Preview_rgba", "preview_rgba ", "preview_rgbx", "x",
                                                    std::string(31, 'a'), "bad\xff"}) {
    auto reply = call(name);
    EXPECT_EQ(reply.kind, CommandReply::Kind::Error);
    // The byte 0xFF cannot occur in UTF-8, so the reply carries the replacement character U+FFFD,
    // the three bytes EF BF BD, in its place. Other names are echoed as sent, without trimming.
    if (name == "bad\xff") {
      EXPECT_EQ(reply.body, "Command bad\xEF\xBF\xBD not found");
    } else {
      EXPECT_EQ(reply.body, "Command " + name + " not found");
    }
  }
}

TEST_F(Dispatcher, ACommandWithoutAHandlerSaysWhichSubsystemIsMissing) {
  expect_error(call("begin_capture"),
               "begin_capture is not available in this build: the screen capture subsystem is not built yet.");
  // Both arguments are valid here, so the call gets past decoding and reaches the point where the
  // missing handler is noticed.
  expect_error(call("zoom_pin", R"({"label":"pin-1","delta":1})"),
               "zoom_pin is not available in this build: the pins subsystem is not built yet.");
  // Arguments are still checked first, as they will be once the handler is there.
  expect_error(call("zoom_pin", R"({"delta":1})"),
               "invalid args `label` for command `zoom_pin`: command zoom_pin missing required key label");
}

// With no subsystem installed, the core's registry handles exactly the commands the core registers
// itself; every other command answers "not available" until its subsystem registers it.
TEST_F(Dispatcher, HandlesExactlyTheCoresOwnCommands) {
  const std::set<std::string_view> core_commands{"open_microphone_settings", "open_screen_settings",
                                                 "accessibility_trusted", "microphone_recording_supported",
                                                 "view_ready", "tray_host_present", "quit_app"};
  for (const auto& def : command_table()) {
    // Comparing the two booleans catches both directions: a core command left without a handler,
    // and a handler present for a command outside the core's set.
    EXPECT_EQ(registry_.has_handler(def.name), core_commands.contains(def.name)) << def.name;
  }
}

TEST_F(Dispatcher, OptionalArgumentsReachTheHandlerAsNone) {
  std::vector<std::optional<bool>> seen;
  // An absent key and an explicit null both decode to std::nullopt, so the handler cannot tell
  // them apart. The empty Status it returns is success without a value, answered as JSON null.
  ASSERT_TRUE(registry_.add("cancel_capture", [&](CommandContext&, std::optional<bool> keep) -> Status {
    seen.push_back(keep);
    return {};
  }));
  expect_json(call("cancel_capture", "{}"), "null");
  expect_json(call("cancel_capture", R"({"keepClipboard":null})"), "null");
  expect_json(call("cancel_capture", R"({"keepClipboard":true})"), "null");
  EXPECT_EQ(seen, (std::vector<std::optional<bool>>{std::nullopt, std::nullopt, true}));
}

TEST_F(Dispatcher, AnArgumentErrorStopsTheHandler) {
  bool ran = false;
  ASSERT_TRUE(registry_.add("reveal_overlay", [&](CommandContext&, std::uint64_t) -> Status {
    ran = true;
    return {};
  }));
  // The body has gen where the table names generation, so decoding fails before the handler is
  // entered.
  expect_error(call("reveal_overlay", R"({"gen":1})"),
               "invalid args `generation` for command `reveal_overlay`: command reveal_overlay missing required key "
               "generation");
  EXPECT_FALSE(ran);
}

TEST_F(Dispatcher, IntegerAndNumberArgumentsDiffer) {
  ASSERT_TRUE(registry_.add("loupe_pixels", [](CommandContext&, std::int64_t, std::int64_t) { return Reply::null(); }));
  ASSERT_TRUE(registry_.add("element_chain", [](CommandContext&, double x, double y) {
    return Reply::json(nlohmann::json({x, y}).dump());
  }));
  // An int64 argument refuses 10.5 rather than rounding it.
  expect_error(call("loupe_pixels", R"({"x":10.5,"y":1})"),
               "invalid args `x` for command `loupe_pixels`: invalid type: floating point `10.5`, expected a signed "
               "64-bit integer");
  // A number argument accepts the integer 1 as well; it reaches the handler as a double and is
  // therefore written back as 1.0.
  expect_json(call("element_chain", R"({"x":10.5,"y":1})"), "[10.5,1.0]");
}

TEST_F(Dispatcher, KeysACommandDoesNotNameAreIgnored) {
  std::string seen;
  ASSERT_TRUE(registry_.add("close_pin", [&](CommandContext& ctx, std::string label) -> Status {
    // The window label comes from the third argument of call and is separate from the label in the
    // body, though both are pin-3 here.
    seen = label + " from " + ctx.window_label;
    return {};
  }));
  // keepClipboard and x belong to other commands, and x even holds an array. Neither their
  // presence nor their type causes an error, since only the keys listed for close_pin are decoded.
  expect_json(call("close_pin", R"({"label":"pin-3","keepClipboard":true,"x":[1]})", "pin-3"), "null");
  EXPECT_EQ(seen, "pin-3 from pin-3");
}

TEST_F(Dispatcher, ACommandThatReadsNoKeyRunsWhateverTheBody) {
  int runs = 0;
  ASSERT_TRUE(registry_.add("begin_capture", [&](CommandContext&) -> Status {
    ++runs;
    return {};
  }));
  // begin_capture has no arguments to decode, so a body that is not JSON at all does no harm.
  // Parsing the body up front for all commands would break this call.
  expect_json(call("begin_capture", "\x89PNG\r\n\x1a\n"), "null");
  expect_json(call("begin_capture", R"({"unrelated":[1,2,3]})"), "null");
  EXPECT_EQ(runs, 2);
}

TEST_F(Dispatcher, TaskCommandsAnswerFromTheWorkerPool) {
  std::thread::id ran_on;
  ASSERT_TRUE(registry_.add("zoom_pin", [&](CommandContext&, std::string, double) {
    ran_on = std::this_thread::get_id();
    return Reply::json(R"({"scale":1.25})");
  }));
  expect_json(call("zoom_pin", R"({"label":"pin-1","delta":1})"), R"({"scale":1.25})");
  EXPECT_NE(ran_on, std::this_thread::get_id());
  // The answer is delivered on the worker that ran the handler, not handed back to the main thread
  // first.
  EXPECT_EQ(last_thread_, ran_on);

  // An argument error of a task command also comes from its task.
  expect_error(call("zoom_pin", R"({"delta":1})"),
               "invalid args `label` for command `zoom_pin`: command zoom_pin missing required key label");
  EXPECT_NE(last_thread_, std::this_thread::get_id());
}

TEST_F(Dispatcher, MainCommandsRunDuringTheCall) {
  std::thread::id ran_on;
  ASSERT_TRUE(registry_.add("capture_generation", [&](CommandContext&) {
    ran_on = std::this_thread::get_id();
    return Reply::json("7");
  }));
  auto log = std::make_shared<testing::AnswerLog>();
  // Dispatched directly, without the call helper, to see the state at the moment dispatch returns.
  // The braces hold the command name, the JSON body and the label of the calling window.
  dispatch_command(app_, registry_, {"capture_generation", "{}", "capture"}, log->responder());
  ASSERT_EQ(log->count(), 1u);  // answered before dispatch returned, without pumping
  expect_json(log->answers().front().reply, "7");
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST_F(Dispatcher, AMainCommandCalledFromAnotherThreadRunsOnTheMainThread) {
  std::thread::id ran_on;
  ASSERT_TRUE(registry_.add("capture_generation", [&](CommandContext&) {
    ran_on = std::this_thread::get_id();
    return Reply::json("7");
  }));
  auto log = std::make_shared<testing::AnswerLog>();
  // Joining first makes sure that dispatch_command has returned, so the count of zero below shows
  // a call that was queued, not one still on its way.
  std::thread([&] { dispatch_command(app_, registry_, {"capture_generation", "{}", "capture"}, log->responder()); })
      .join();
  EXPECT_EQ(log->count(), 0u);
  // The test's own thread plays the main thread: pumping the loop here runs the queued handler and
  // gives the answer.
  desktop_.main_loop->pump();
  ASSERT_EQ(log->count(), 1u);
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST_F(Dispatcher, RepliesAreJsonBytesOrErrors) {
  // The length is given because the literal contains zero bytes; built from the literal alone, the
  // string would end at the first of them and hold one byte instead of four.
  ASSERT_TRUE(registry_.add("preview_rgba", [](CommandContext&) { return Reply::bytes(std::string("\x02\0\0\0", 4)); }));
  ASSERT_TRUE(registry_.add("copy_text", [](CommandContext&, std::string text) -> Status {
    // The failure text becomes the body of the error reply unchanged, with no command name in
    // front.
    if (text.empty()) return fail("Nothing to copy.");
    return {};
  }));
  ASSERT_TRUE(registry_.add("current_hint", [](CommandContext&) { return respond_optional_string(std::nullopt); }));
  ASSERT_TRUE(registry_.add("capture_shortcut", [](CommandContext&) { return respond_optional_string("Alt+1"); }));
  ASSERT_TRUE(registry_.add("process_ocr_text", [](CommandContext&, std::string) {
    // The byte 0xFF follows the four bytes of "bad ", hence index 4 in the expected message.
    return respond_optional_string(std::string("bad \xff byte"));
  }));

  auto bytes = call("preview_rgba");
  EXPECT_EQ(bytes.kind, CommandReply::Kind::Bytes);
  EXPECT_EQ(bytes.body, std::string("\x02\0\0\0", 4));
  expect_error(call("copy_text", R"({"text":""})"), "Nothing to copy.");
  expect_json(call("copy_text", R"({"text":"a"})"), "null");
  expect_json(call("current_hint"), "null");
  expect_json(call("capture_shortcut"), R"("Alt+1")");
  // A text the JSON writer cannot write is answered with the writer's message.
  expect_error(call("process_ocr_text", R"({"text":""})"),
               "[json.exception.type_error.316] invalid UTF-8 byte at index 4: 0xFF");
}

TEST_F(Dispatcher, AHandlerThatThrowsStillAnswersOnce) {
  std::vector<std::string> panics;
  // The hook refers to the local vector, so it has to be removed before the test ends. Thrown
  // exceptions and panics are both reported through it.
  set_panic_hook([&](const PanicInfo& info) { panics.push_back(info.message.value_or("")); });
  // The return type has to be spelled out, since the body has no return statement to deduce it
  // from.
  ASSERT_TRUE(registry_.add("fade_pin", [](CommandContext&, std::string, double) -> Result<Reply> {
    throw std::runtime_error("worker blew up");
  }));
  ASSERT_TRUE(registry_.add("edge_side", [](CommandContext&, std::string) -> Result<Reply> {
    panic("pins: lock poisoned by an earlier panic");
  }));
  // The caller gets a general text with the command's name, while the detailed message goes to the
  // hook. fade_pin is a task command and edge_side a main command, so both ways of running are
  // covered.
  expect_error(call("fade_pin", R"({"label":"pin-1","delta":-1})"), "fade_pin stopped with an internal error.");
  expect_error(call("edge_side", R"({"edge":"edge-1"})"), "edge_side stopped with an internal error.");
  set_panic_hook(nullptr);
  EXPECT_EQ(panics, (std::vector<std::string>{"worker blew up", "pins: lock poisoned by an earlier panic"}));
}

TEST_F(Dispatcher, ACallWhoseWorkIsDroppedIsStillAnswered) {
  // Created outside the inner scope, because the answer arrives while that scope is torn down and
  // is read after it.
  auto log = std::make_shared<testing::AnswerLog>();
  {
    // A desktop of its own, whose loop ends with the call still queued on it.
    platform::fake::FakeDesktop desktop;
    App app(desktop.platform, tasks_);
    // Called from another thread, the main command waits in the loop instead of running at once.
    // Nothing pumps this loop, so the call is still waiting when the scope closes.
    std::thread other([&] { dispatch_command(app, registry_, {"capture_generation", "{}", "capture"}, log->responder()); });
    other.join();
    EXPECT_EQ(log->count(), 0u);
  }
  // Destroying the queued work is what answers the call; without that, the caller would wait for a
  // reply that never comes.
  ASSERT_EQ(log->count(), 1u);
  expect_error(log->answers().front().reply, "capture_generation was dropped before it could answer.");
}

// Mismatches are found when a handler is added, from its C++ parameter types, before a call
// arrives. The context parameter is not counted: CommandContext& and one string make 1 argument.
TEST_F(Dispatcher, RefusesHandlersThatDoNotMatchTheTable) {
  auto nothing = [](CommandContext&) { return Reply::null(); };
  EXPECT_EQ(registry_.add("no_such_command", nothing).error(), "no command is named no_such_command");
  EXPECT_EQ(registry_.add("open_screen_settings", nothing).error(), "open_screen_settings already has a handler");
  EXPECT_EQ(registry_.add("zoom_pin", [](CommandContext&, std::string) { return Reply::null(); }).error(),
            "the handler of zoom_pin takes 1 arguments, the table lists 2");
  // A number argument needs a double; a float is not converted.
  EXPECT_EQ(registry_.add("zoom_pin", [](CommandContext&, std::string, float) { return Reply::null(); }).error(),
            "argument delta of zoom_pin is number, which the handler does not take");
  // The first two parameters fit, but a plain bool could not express that control was left out.
  EXPECT_EQ(registry_.add("pin_wheel", [](CommandContext&, std::string, double, bool) { return Reply::null(); }).error(),
            "argument control of pin_wheel is an optional bool, which the handler does not take");
  // The reverse case: chrome is a required list, so an optional one is refused too. The parameters
  // before it match the table, which makes chrome the first mismatch and the one reported.
  EXPECT_EQ(registry_.add("set_rec_passthrough",
                          [](CommandContext&, bool, std::optional<StageRect>, std::optional<std::vector<StageRect>>,
                             std::optional<bool>, std::optional<bool>, std::vector<StageRect>) { return Reply::null(); })
                .error(),
            "argument chrome of set_rec_passthrough is list of OverlayBox, which the handler does not take");
  EXPECT_EQ(registry_.add("open_doc", [](CommandContext&, std::string) { return Reply::null(); }).error(),
            "no reader of DocRequest is registered for open_doc");
  // A refused attempt must not leave a handler behind; zoom_pin was tried twice above.
  EXPECT_FALSE(registry_.has_handler("zoom_pin"));
}

// A small record type of the test's own. Registering a reader for it ties it to
// ArgType::DocRequest, and a handler can then take it as a parameter.
struct DocRequestStub {
  std::string id;
};

TEST_F(Dispatcher, RecordArgumentsAreReadByTheirOwnersReader) {
  ASSERT_TRUE(registry_.add_record_reader<DocRequestStub>(
      ArgType::DocRequest, [](const nlohmann::json& value) -> Result<DocRequestStub> {
        // The reader gets the value of this one argument, not the whole body. Its failure text
        // ends up behind the argument and command names.
        auto id = value.find("id");
        if (id == value.end() || !id->is_string()) return fail("missing field `id`");
        return DocRequestStub{id->get<std::string>()};
      }));
  // A second reader for the same type is refused and the first stays in force: the body with only
  // a title still fails below, where this one would have accepted it.
  EXPECT_FALSE(registry_.add_record_reader<DocRequestStub>(ArgType::DocRequest, [](const nlohmann::json&) {
    return Result<DocRequestStub>(DocRequestStub{});
  }));
  // With the reader known, a handler taking another type is refused. The name stays free, so the
  // next add succeeds.
  EXPECT_FALSE(registry_.add("open_doc", [](CommandContext&, std::string) { return Reply::null(); }));
  ASSERT_TRUE(registry_.add("open_doc", [](CommandContext&, DocRequestStub request) {
    return respond_optional_string(request.id);
  }));
  expect_json(call("open_doc", R"({"request":{"id":"privacy"}})"), R"("privacy")");
  expect_error(call("open_doc", R"({"request":{"title":"x"}})"),
               "invalid args `request` for command `open_doc`: missing field `id`");
  // A string is rejected before the reader runs; the reader would have answered that the field is
  // missing.
  expect_error(call("open_doc", R"({"request":"privacy"})"),
               "invalid args `request` for command `open_doc`: invalid type: string, expected an object");
}

}  // namespace
}  // namespace tovenix::core
