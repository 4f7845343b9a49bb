/*
 * Attaches the pins' page commands to the registry, turning what each pin operation returns into
 * the reply the page receives. A handler passes the page's arguments and the shared context to one
 * operation. Metrics results all leave as JSON through one helper, and an operation's error goes
 * back with its text unchanged. What a reply needs from a record is built or copied while the
 * pins' lock is held, so logging and PNG encoding run after it is released. The handlers keep a
 * pointer to the context, which must therefore outlive the registry's use of them.
 */
#include "pins/pins_commands.h"

#include <string>

#include <nlohmann/json.hpp>

#include "core/ops_log.h"
#include "picture/png_encode.h"
#include "pins/click_through.h"
#include "pins/edge_dock.h"
#include "pins/edge_watcher.h"
#include "pins/pin_adjust.h"
#include "pins/pin_creation.h"
#include "pins/pin_labels.h"
#include "pins/pin_lifecycle.h"
#include "pins/pin_metrics.h"

namespace tovenix::pins {
namespace {

using core::CommandContext;
using core::Reply;

// Takes the whole result, so a handler can wrap an operation's call directly and needs no error
// branch of its own.
Result<Reply> metrics_reply(const Result<PinMetrics>& metrics) {
  if (!metrics) return fail(metrics.error());
  return Reply::json(metrics_json(*metrics));
}

// The reply is built completely inside `with_pin`, because the record may be changed or removed as
// soon as the lock is dropped; the JSON that comes out refers to nothing in it. A closed pin fails
// before the event is written, so "pin-source" is logged only for a pin that was found.
Result<Reply> pin_source(PinsContext& ctx, const std::string& label) {
  auto source = with_pin(ctx, label, [](PinRecord& pin) {
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    if (const auto* text = std::get_if<PinText>(&pin.content)) {
      reply["kind"] = "text";
      reply["text"] = text->text;
    } else {
      reply["kind"] = "image";
    }
    // `metrics_json` returns finished text. Parsing it back nests the metrics as an object;
    // assigning the text itself would send the page a quoted string.
    reply["metrics"] = nlohmann::ordered_json::parse(metrics_json(metrics_of(pin)));
    return reply;
  });
  if (!source) return fail(source.error());
  // The pin's page is loaded and running: what the pin latency benchmark reads as the page's start.
  core::write_ops_event("pin-source", core::OpsFields().text("label", label));
  // A pin's text may hold bytes that are not valid UTF-8. The `replace` handler writes the
  // replacement character for them, where the default handler would throw. The -1 keeps the output
  // on one line.
  return Reply::json(source->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The pin's page is ready (its glow drawn over the picture the window paints, or its note shown): the
// input that waited meanwhile reaches the page. The page says so again once it has painted a part
// see-through (a menu closed, the glow faded): a page painted without compositing is then painted
// afresh, which clears what that part had left. Only a pin's own page speaks for its window.
Reply pin_painted(PinsContext& ctx, const std::string& caller) {
  // The label is that of the calling window, not an argument the page chose. A caller whose label
  // is not a pin's gets the same null reply as a pin does, without an error, an event or any
  // change to a window.
  if (!label_number(caller, PinWindowKind::Pin)) return Reply::null();
  if (platform::WebviewShell* shell = ctx.shell()) {  // a closed window: nothing
    (void)shell->hold_input(caller, false);
    (void)shell->repaint_page(caller);
  }
  // A page reports more than once, so one label can have several of these events; the first one
  // marks the page becoming ready.
  core::write_ops_event("pin-painted", core::OpsFields().text("label", caller));
  return Reply::null();
}

// The PNG file of a picture pin: a translucent one's own, else made from the picture its window paints
// (on the main thread, where this command runs), after the pins' lock is gone.
Result<Reply> pin_pixels(PinsContext& ctx, const std::string& label) {
  // Two layers keep two failures apart: an error in the outer result means the pin is closed,
  // while an empty optional inside a good result means the pin is text.
  Result<std::optional<PinPicture>> held = with_pin(ctx, label, [](PinRecord& pin) {
    const auto* picture = std::get_if<PinPicture>(&pin.content);
    return picture ? std::optional<PinPicture>(*picture) : std::nullopt;
  });
  if (!held) return fail(held.error());
  if (!*held) return fail(kPinIsTextError);
  if (const auto& own = (*held)->png) return Reply::bytes(*own);
  // The shared pointer keeps the pixels alive through the encoding even if the window lets go of
  // them meanwhile. With no backdrop the pointer is null, which ends in the same error as a window
  // without a picture.
  const std::shared_ptr<const RgbaImage> pixels = ctx.backdrop() ? ctx.backdrop()->pixels(label) : nullptr;
  if (!pixels) return fail(kPinPictureGoneError);
  auto png = picture::encode_png(*pixels);
  if (!png) return fail(png.error());
  return Reply::bytes(std::string(png->begin(), png->end()));
}

}  // namespace

// The braced list runs every registration in the order written before any status is looked at. One
// that fails neither stops the later ones nor undoes the earlier ones.
Status add_pin_commands(core::CommandRegistry& registry, PinsContext& ctx) {
  PinsContext* c = &ctx;
  // Makes a handler for operations that need only the context and a label and return metrics. An
  // operation with a further argument is wrapped first, as `reset_pin_scale` does to fix the scale
  // at 1.0.
  const auto label_metrics = [c](auto operation) {
    return [c, operation](CommandContext&, std::string label) { return metrics_reply(operation(*c, label)); };
  };
  std::vector<Status> added = {
      registry.add("pin_current",
                   [c](CommandContext&) -> Result<Reply> {
                     auto reply = pin_current(*c);
                     if (!reply) return fail(reply.error());
                     return Reply::json(std::move(*reply));
                   }),
      registry.add("pin_source", [c](CommandContext&, std::string label) { return pin_source(*c, label); }),
      registry.add("pin_pixels", [c](CommandContext&, std::string label) { return pin_pixels(*c, label); }),
      registry.add("pin_painted", [c](CommandContext& call) { return pin_painted(*c, call.window_label); }),
      registry.add("fit_pin",
                   [c](CommandContext&, std::string label, double width, double height) {
                     return metrics_reply(fit_pin_content(*c, label, width, height));
                   }),
      registry.add("close_pin",
                   [c](CommandContext&, std::string label) -> Status {
                     close_pin(*c, label);
                     return {};
                   }),
      registry.add("zoom_pin",
                   [c](CommandContext&, std::string label, double delta) {
                     return metrics_reply(zoom_pin_steps(*c, label, delta));
                   }),
      registry.add("pin_wheel",
                   [c](CommandContext&, std::string label, double delta, std::optional<bool>) {
                     return metrics_reply(route_pin_wheel(*c, label, delta));
                   }),
      registry.add("reset_pin_scale", label_metrics([](PinsContext& x, const std::string& l) { return set_pin_scale(x, l, 1.0); })),
      registry.add("fade_pin",
                   [c](CommandContext&, std::string label, double delta) {
                     return metrics_reply(fade_pin_steps(*c, label, delta));
                   }),
      registry.add("toggle_click_through", label_metrics(toggle_click_through)),
      registry.add("leave_click_through", label_metrics(leave_click_through)),
      registry.add("fade_click_through",
                   [c](CommandContext&, std::string handle, double delta) {
                     return metrics_reply(fade_click_through(*c, handle, delta));
                   }),
      registry.add("pin_drag_begin", [c](CommandContext&, std::string label) { return pin_drag_begin(*c, label); }),
      registry.add("pin_drag_end",
                   [c](CommandContext&) -> Status {
                     // No label is passed here, unlike at the start of the drag, so the operation
                     // has only the context to tell which drag is ending.
                     pin_drag_end(*c);
                     return {};
                   }),
      registry.add("flip_pin",
                   [c](CommandContext&, std::string label, bool horizontal) {
                     // Flipping, rotating and straightening share `turn_pin` and differ only in
                     // the `Turn` value: `horizontal` false means a vertical flip, not no flip.
                     return metrics_reply(turn_pin(*c, label, horizontal ? Turn::FlipHorizontal : Turn::FlipVertical));
                   }),
      registry.add("rotate_pin",
                   [c](CommandContext&, std::string label, bool clockwise) {
                     return metrics_reply(turn_pin(*c, label, clockwise ? Turn::Clockwise : Turn::CounterClockwise));
                   }),
      registry.add("straighten_pin", label_metrics([](PinsContext& x, const std::string& l) { return turn_pin(x, l, Turn::Straighten); })),
      registry.add("tuck_pin", [c](CommandContext&, std::string label) { return tuck_pin(*c, label); }),
      registry.add("untuck_pin", [c](CommandContext&, std::string edge) { return untuck_pin(*c, edge); }),
      registry.add("edge_side",
                   [c](CommandContext&, std::string edge) -> Result<Reply> {
                     auto left = edge_side(*c, edge);
                     // This tests whether the lookup failed, not which side it is; a false answer
                     // is a good result and reaches the page as false.
                     if (!left) return fail(left.error());
                     return Reply::boolean(*left);
                   }),
      registry.add("companion_state",
                   [c](CommandContext&, std::string window) { return Reply::json(companion_state_json(*c, window)); }),
      registry.add("close_all_count",
                   [c](CommandContext&) { return Reply::json(std::to_string(close_all_count(*c))); }),
      registry.add("confirm_close_all",
                   [c](CommandContext&) -> Status {
                     // The page sends no count. The number the user was asked about was stored in
                     // the shared pin state before the question was shown.
                     confirm_close_all(*c);
                     return {};
                   }),
      registry.add("dismiss_close_all",
                   [c](CommandContext&) -> Status {
                     dismiss_close_all(*c);
                     return {};
                   }),
  };
  // Reports the first failure in list order; the errors of later ones are dropped.
  for (Status& status : added) {
    if (!status) return status;
  }
  return {};
}

}  // namespace tovenix::pins
