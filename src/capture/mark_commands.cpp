/*
 * Applies the page's mark changes to the open capture session. Each command starts with
 * begin_change, which reads the earlier clipboard, locks the session and fails when nothing is
 * captured; the returned Change keeps the lock until the command returns. The command then
 * validates its input, writes the marks, renders once through Change::render and logs an event
 * only after the render succeeded. Validation comes before the first write, so refused input
 * leaves the stored marks as they were. Marks lie relative to the selection's corner, which is why
 * stage_of carries both the frame's and the selection's geometry.
 */
#include "capture/mark_commands.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/numeric.h"
#include "capture/capture_render.h"
#include "core/app.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "marks/mark_input.h"
#include "marks/mark_names.h"
#include "marks/mark_validation.h"

namespace tovenix::capture {
namespace {

using core::CommandContext;
using marks::Mark;
using marks::MarkStage;
using marks::ShapeMark;
using marks::ShapeStyle;

// The session for one mark change, locked for the whole change (the render and the clipboard write
// included), with the earlier clipboard read before the lock was taken.
struct Change {
  // Moved out by render(), so one Change serves a single render.
  std::optional<EarlierClipboard> earlier;
  Locked<std::optional<CaptureSession>>::Guard session;
  core::App& app;

  // The optional inside the guard must hold a session; begin_change hands out no Change without
  // one.
  CaptureSession& operator*() { return **session; }
  CaptureSession* operator->() { return &**session; }

  Status render() { return render_current_capture(**session, app, std::move(earlier)); }
};

Result<Change> begin_change(core::App& app) {
  std::optional<EarlierClipboard> earlier = prefetch_earlier_clipboard(app);
  // The braces evaluate left to right and the clipboard is already read, so the session is not
  // locked during that read.
  Change change{std::move(earlier), app.data.capture.session.lock(), app};
  // Returning here destroys the guard and so unlocks the session.
  if (!*change.session) return fail(std::string(kNothingCapturedText));
  return change;
}

MarkStage stage_of(const CaptureSession& session, double stage_width, double stage_height) {
  MarkStage stage;
  stage.stage_width = stage_width;
  stage.stage_height = stage_height;
  stage.image_width = session.image->width;
  stage.image_height = session.image->height;
  stage.sel_x = static_cast<std::int32_t>(session.selection_rect.x);
  stage.sel_y = static_cast<std::int32_t>(session.selection_rect.y);
  // Without a selection picture the size keeps MarkStage's defaults. Each command that uses the
  // stage refuses that case first, so the defaults never reach a check.
  if (session.selection_image) {
    stage.sel_width = session.selection_image->width;
    stage.sel_height = session.selection_image->height;
  }
  return stage;
}

// The box of a shape command in frame pixels, clipped to the selection and relative to its corner.
Result<FrameRect> shape_box(const CaptureSession& session, double x, double y, double width, double height,
                                   double stage_width, double stage_height) {
  auto box = marks::check_mark_region(x, y, width, height, stage_width, stage_height, session.image->width,
                                      session.image->height);
  if (!box) return fail(box.error());
  return marks::clip_to_selection(*box, stage_of(session, stage_width, stage_height));
}

// The shape mark at `index`, or why the page's index no longer means one.
Result<ShapeMark*> shape_at(CaptureSession& session, std::uint64_t index) {
  // The page counts from its own copy of the list, which may be out of date. With 3 marks, index 3
  // is refused here before the list is read.
  if (index >= session.marks.size()) return fail(std::string(kShapeGoneText));
  auto* shape = std::get_if<ShapeMark>(&session.marks[index]);
  if (!shape) return fail(std::string(kNotAShapeText));
  // Points into the session's list: valid only while the lock is held and until marks are added or
  // the list is replaced.
  return shape;
}

std::string color_hex(const marks::Rgba& c) {
  // Six hex digits and the terminator need 7 bytes. Red 255, green 128, blue 0 gives "ff8000".
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// A template, so that the clipped box of a new shape and the checked box of a reshaped one can
// share it whatever their types.
template <typename Box>
core::OpsFields box_fields(const Box& box) {
  return core::OpsFields().number("x", box.x).number("y", box.y).number("width", box.width).number("height", box.height);
}

core::OpsFields style_fields(const ShapeMark& mark) {
  return core::OpsFields()
      .number("thickness", mark.stroke)
      .number("radius", mark.radius)
      .text("shape", marks::shape_kind_name(mark.shape))
      .text("line", marks::line_style_name(mark.line))
      .text("fill", marks::fill_style_name(mark.fill))
      .text("color", color_hex(mark.color));
}

core::OpsFields count_field(const CaptureSession& session) {
  return core::OpsFields().number("count", session.marks.size());
}

// Sets the look only: position, size and rotation stay, so an existing shape can be restyled where
// it lies.
void restyle(ShapeMark& mark, const ShapeStyle& style) {
  mark.stroke = style.stroke;
  mark.radius = style.radius;
  mark.color = style.color;
  mark.line = style.line;
  mark.fill = style.fill;
  mark.shape = style.shape;
}

std::size_t note_bytes(const std::vector<Mark>& list) {
  std::size_t total = 0;
  for (const Mark& mark : list) {
    // Only step marks carry note pixels; other marks add nothing to the total.
    if (const auto* step = std::get_if<marks::StepMark>(&mark)) total += step->note_pixels.size();
  }
  return total;
}

// Puts a whole new list in place of the old one, which is how a stroke, an undo and a redo arrive
// alike.
Status replace_rectangles(CommandContext& ctx, std::vector<marks::MarkInput> inputs, double stage_width,
                          double stage_height, const std::string& reason) {
  auto change = begin_change(ctx.app);
  if (!change) return fail(change.error());
  // Started after the lock and the clipboard read, so the logged time covers building and
  // rendering but no waiting for another change.
  const auto started = std::chrono::steady_clock::now();
  if (!(*change)->selection_image) return fail(std::string(kNoSelectionToDrawText));
  const MarkStage stage = stage_of(**change, stage_width, stage_height);
  // Built aside and moved into the session only when each input was accepted: if the third of five
  // is refused, the session keeps its former marks.
  std::vector<Mark> built;
  for (const marks::MarkInput& input : inputs) {
    if (auto added = marks::build_mark(input, stage, built); !added) return added;
  }
  (*change)->marks = std::move(built);
  if (auto rendered = change->render(); !rendered) return rendered;
  // The reason comes from the page, so only these three become event names; another text, such as
  // "paste", is logged as "replace".
  const bool named = reason == "undo" || reason == "redo" || reason == "draw";
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  core::write_ops_event(named ? reason : "replace", core::OpsFields()
                                                       .number("count", (*change)->marks.size())
                                                       .number("note", note_bytes((*change)->marks))
                                                       .number("ms", ms.count()));
  return {};
}

Status add_rectangle(CommandContext& ctx, double x, double y, double width, double height, double stage_width,
                     double stage_height, const std::string& color, double stroke, const std::string& shape,
                     const std::string& line, double radius, const std::string& fill) {
  auto change = begin_change(ctx.app);
  if (!change) return fail(change.error());
  CaptureSession& session = **change;
  if (!session.selection_image) return fail(std::string(kNoSelectionToDrawText));
  // The whole box is checked, clipping included, before the style, so a box outside the selection is
  // what the page hears about first.
  auto clipped = shape_box(session, x, y, width, height, stage_width, stage_height);
  if (!clipped) return fail(clipped.error());
  auto style = marks::check_style(color, stroke, shape, line, radius, fill, stage_width, session.image->width);
  if (!style) return fail(style.error());
  ShapeMark mark;
  // The braces allow only a lossless widening to 64 bits, so the corner reaches the conversion to
  // a signed 32-bit value unchanged.
  mark.x = num::saturate_int<std::int32_t>(std::int64_t{clipped->x});
  mark.y = num::saturate_int<std::int32_t>(std::int64_t{clipped->y});
  mark.width = clipped->width;
  mark.height = clipped->height;
  restyle(mark, *style);
  // Appended last, so its index is the old count: after 3 marks the new one has index 3 and the
  // event logs a count of 4. The list takes a copy; the local mark still serves the log.
  session.marks.emplace_back(mark);
  if (auto rendered = change->render(); !rendered) return rendered;
  core::write_ops_event("rectangle", box_fields(*clipped).append(style_fields(mark)).append(count_field(session)));
  return {};
}

// Changes a shape's look in place. The stage width is enough here, as no box is converted.
Status revise_rectangle(CommandContext& ctx, double stage_width, const std::string& color, double stroke,
                        const std::string& shape, const std::string& line, double radius, const std::string& fill,
                        std::uint64_t index) {
  auto change = begin_change(ctx.app);
  if (!change) return fail(change.error());
  CaptureSession& session = **change;
  auto style = marks::check_style(color, stroke, shape, line, radius, fill, stage_width, session.image->width);
  // The style is judged before the index, so a bad style is reported even when the shape is gone
  // too.
  if (!style) return fail(style.error());
  auto mark = shape_at(session, index);
  if (!mark) return fail(mark.error());
  restyle(**mark, *style);
  // Collected before the render but written only after it succeeded.
  const core::OpsFields fields = style_fields(**mark).number("index", index).append(count_field(session));
  if (auto rendered = change->render(); !rendered) return rendered;
  core::write_ops_event("revise", fields);
  return {};
}

// Gives a shape a new box, rotation and kind while its colour, stroke, line and fill stay. Kind,
// selection, box and index are all checked before the first field is written, so a refusal never
// leaves a half-changed shape.
Status reshape_rectangle(CommandContext& ctx, double x, double y, double width, double height, double stage_width,
                         double stage_height, double rotation, const std::string& shape, std::uint64_t index) {
  auto change = begin_change(ctx.app);
  if (!change) return fail(change.error());
  CaptureSession& session = **change;
  auto kind = marks::parse_shape_kind(shape);
  if (!kind) return fail(kind.error());
  if (!session.selection_image) return fail(std::string(kNoSelectionToDrawText));
  auto box = marks::check_shape_box(x, y, width, height, rotation, stage_of(session, stage_width, stage_height));
  if (!box) return fail(box.error());
  auto mark = shape_at(session, index);
  if (!mark) return fail(mark.error());
  ShapeMark& target = **mark;
  target.x = box->x;
  target.y = box->y;
  target.width = box->width;
  target.height = box->height;
  target.rotation = rotation;
  target.shape = *kind;
  // Only rectangles keep a corner radius. A rectangle of radius 12 turned into another kind and
  // back therefore returns with radius 0.
  if (*kind != marks::ShapeKind::rect) target.radius = 0;
  if (auto rendered = change->render(); !rendered) return rendered;
  // Goes through the JSON library so that the raw log field is valid JSON: 45 is written as 45.0,
  // and a value that is not finite would become null.
  nlohmann::json rotation_json = rotation;
  core::write_ops_event("reshape", box_fields(*box)
                                       .raw("rotation", rotation_json.dump())
                                       .text("shape", marks::shape_kind_name(*kind))
                                       .number("index", index)
                                       .append(count_field(session)));
  return {};
}

}  // namespace

Status add_mark_commands(core::CommandRegistry& registry) {
  std::function<Result<std::vector<marks::MarkInput>>(const nlohmann::json&)> read = &marks::read_mark_inputs;
  // The reader goes in first, as replace_rectangles takes the list it produces; if that fails, no
  // mark command is attached.
  if (auto added = registry.add_record_reader<std::vector<marks::MarkInput>>(core::ArgType::MarkInputList, read);
      !added) {
    return added;
  }
  // The braced list runs all four adds in order before all_added looks at their results.
  return core::all_added({registry.add("replace_rectangles", &replace_rectangles),
                          registry.add("add_rectangle", &add_rectangle),
                          registry.add("revise_rectangle", &revise_rectangle),
                          registry.add("reshape_rectangle", &reshape_rectangle)});
}

}  // namespace tovenix::capture
