/*
 * Routes the page's commands and assembles what the shell needs at start-up. Each call passes the
 * access table first; a "module:command" name then goes to a handler in the table here, and any
 * other name to the program's own handler. Built-in handlers share one shape: they check the JSON
 * arguments, call the shell and turn its status into a reply. Those that change a window act on
 * the calling one, whose label comes from the call and not from the arguments.
 */
#include "frontend/shell_commands.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/numeric.h"
#include "frontend/file_scope.h"

namespace tovenix::frontend {
namespace {

using nlohmann::json;
using platform::CommandCall;
using platform::CommandReply;
using platform::WebviewShell;

// Page sizes are capped before they reach the window system.
constexpr double kMaxWindowSide = 16384;

// A success has no value to return, so the page receives a JSON null; a failure carries the
// status's error.
CommandReply from_status(const Status& status) {
  return status ? CommandReply::json("null") : CommandReply::error(status.error());
}

CommandReply bad_arguments(const CommandCall& call, std::string_view why) {
  return CommandReply::error("invalid arguments for " + call.name + ": " + std::string(why));
}

// The pointer leads into `args` and is good only as long as that object. Null means the name is
// absent; a member whose value is JSON null still gives a pointer.
const json* member(const json& args, const char* name) {
  auto found = args.find(name);
  return found == args.end() ? nullptr : &*found;
}

// The event name and payload of an emission; the payload is null when absent.
std::optional<std::pair<std::string, std::string>> event_of(const json& args) {
  const json* event = member(args, "event");
  if (!event || !event->is_string()) return std::nullopt;
  const json* payload = member(args, "payload");
  // The payload is written back as JSON text, so a string keeps its quotes and escapes and an
  // object passes through whole.
  return std::pair{event->get<std::string>(), payload ? payload->dump() : std::string("null")};
}

CommandReply emit(WebviewShell& shell, const CommandCall& call, const json& args) {
  auto event = event_of(args);
  if (!event) return bad_arguments(call, "`event` must be a text");
  return from_status(shell.emit(event->first, std::move(event->second)));
}

// Both arguments are checked before anything is sent, so a bad target or event name reaches no
// window.
CommandReply emit_to(WebviewShell& shell, const CommandCall& call, const json& args) {
  const json* target = member(args, "target");
  if (!target || !target->is_string()) return bad_arguments(call, "`target` must be a window label");
  auto event = event_of(args);
  if (!event) return bad_arguments(call, "`event` must be a text");
  const std::string label = target->get<std::string>();
  // The label must be well formed and also belong to one of the application's window patterns.
  // Either failure gives the same message, in which dump() quotes and escapes the label the page
  // supplied.
  if (!platform::is_valid_window_label(label) || !is_app_window_label(label)) {
    return CommandReply::error("no window of this application has the label " + json(label).dump());
  }
  return from_status(shell.emit_to(label, event->first, std::move(event->second)));
}

CommandReply available_monitors(WebviewShell& shell, const CommandCall&, const json&) {
  json list = json::array();
  for (const platform::MonitorInfo& monitor : shell.monitors()) {
    list.push_back({{"name", monitor.name},
                    {"position", {{"x", monitor.x}, {"y", monitor.y}}},
                    {"size", {{"width", monitor.width}, {"height", monitor.height}}},
                    {"scaleFactor", monitor.scale_factor}});
  }
  return CommandReply::json(list.dump());
}

CommandReply set_title(WebviewShell& shell, const CommandCall& call, const json& args) {
  const json* title = member(args, "title");
  if (!title || !title->is_string()) return bad_arguments(call, "`title` must be a text");
  // The page cannot name another window here: any label among its arguments is ignored.
  return from_status(shell.set_title(call.window_label, title->get<std::string>()));
}

// The page gives its size in page (CSS) pixels; the shell takes physical ones, at the page's scale in
// force (its zoom included: a page at 1.5 asking for 174 x 29 needs 261 x 44).
CommandReply set_size(WebviewShell& shell, const CommandCall& call, const json& args) {
  const json* width = member(args, "width");
  const json* height = member(args, "height");
  if (!width || !height || !width->is_number() || !height->is_number()) {
    return bad_arguments(call, "`width` and `height` must be numbers");
  }
  // The window can close while its call is under way, and without its state there is no scale to
  // convert with.
  auto state = shell.window_state(call.window_label);
  if (!state) return CommandReply::error("the calling window is gone");
  auto physical = [&](const json& value) {
    // The cap applies to physical pixels, after scaling: a width of 12000 at scale 1.5 becomes
    // 18000 and is held to 16384. Zero or a negative size ends up as 1. Clamping before rounding
    // keeps the value within 32 bits.
    const double scaled = num::finite_or_zero(value.get<double>()) * state->page_scale;
    return num::round_to<std::int32_t>(num::clamp(scaled, 1, kMaxWindowSide));
  };
  return from_status(shell.resize(call.window_label, physical(*width), physical(*height)));
}

using Builtin = CommandReply (*)(WebviewShell&, const CommandCall&, const json&);

// Built once, on first use, and only read afterwards. The keys are views of string literals, and
// the lambdas capture nothing, which is what lets them convert to plain function pointers. A new
// entry here also needs a grant in the access table, or route_page_commands refuses it before it
// gets this far.
const std::unordered_map<std::string_view, Builtin>& builtins() {
  static const std::unordered_map<std::string_view, Builtin> table = {
      {"events:emit", &emit},
      {"events:emit_to", &emit_to},
      {"windows:available_monitors", &available_monitors},
      {"windows:set_title", &set_title},
      {"windows:set_size", &set_size},
      {"windows:close",
       [](WebviewShell& s, const CommandCall& c, const json&) { return from_status(s.request_close(c.window_label)); }},
      {"windows:hide",
       [](WebviewShell& s, const CommandCall& c, const json&) { return from_status(s.hide(c.window_label)); }},
      {"windows:show",
       [](WebviewShell& s, const CommandCall& c, const json&) { return from_status(s.show(c.window_label)); }},
      {"windows:set_focus",
       [](WebviewShell& s, const CommandCall& c, const json&) { return from_status(s.focus(c.window_label)); }},
      {"windows:start_dragging", [](WebviewShell& s, const CommandCall& c,
                                    const json&) { return from_status(s.start_dragging(c.window_label)); }},
  };
  return table;
}

CommandReply run_builtin(WebviewShell& shell, const CommandCall& call) {
  auto found = builtins().find(call.name);
  // Reached when the access table admits a built-in command that has no handler here.
  if (found == builtins().end()) return CommandReply::error("command " + call.name + " is not supported by this shell");
  // An empty argument text counts as an empty object, so commands without arguments need not send
  // one. The last argument turns exceptions off: malformed JSON yields a discarded value, tested
  // next.
  json args =
      json::parse(call.args_json.empty() ? std::string_view("{}") : std::string_view(call.args_json), nullptr, false);
  // An array or a bare number is valid JSON but is refused too, so handlers can look up members by
  // name without checking the kind again.
  if (args.is_discarded() || !args.is_object()) return bad_arguments(call, "not a JSON object");
  return found->second(shell, call, args);
}

}  // namespace

// The returned handler shares ownership of the access table and owns `own_commands`, but holds
// `shell` by reference, so the shell must outlive it.
platform::CommandHandler route_page_commands(std::shared_ptr<const AccessTable> access, WebviewShell& shell,
                                             platform::CommandHandler own_commands) {
  return [access = std::move(access), &shell, own = std::move(own_commands)](CommandCall call,
                                                                             platform::Responder respond) {
    // The shell hands over calls of the application's own page only, so the call is local.
    const AccessRequest request{call.name, call.window_label, call.window_label, true};
    // Comes before any dispatch, so a refused call reaches neither kind of handler. The window's
    // label stands in for the web view's label as well.
    if (auto allowed = access->check(request); !allowed) return respond(CommandReply::error(allowed.error()));
    // Built-in commands are answered before this handler returns; for the program's own, the
    // responder is passed along and answering becomes that handler's task.
    if (is_builtin_command(call.name)) return respond(run_builtin(shell, call));
    // Calling an empty std::function would throw, so the page gets an error reply instead.
    if (!own) return respond(CommandReply::error("no command handler is registered"));
    // `request` holds views into `call`, so the move has to come after the last use of it.
    own(std::move(call), std::move(respond));
  };
}

// Page files, icon and access table come from the finished context, so build_app_context must have
// run. `folders` and `shell` are captured by reference in the callbacks and must live as long as
// the setup is in use.
platform::ShellSetup make_shell_setup(const AppContext& context, const platform::Folders& folders, WebviewShell& shell,
                                      platform::CommandHandler own_commands, std::function<void()> exit_requested) {
  platform::ShellSetup setup;
  setup.data_folder_name = std::string(context.config.identifier);
  setup.assets = context.assets;
  // The folder is passed as a callback and not as a path, so nothing asks for the temporary folder
  // while the setup is being made.
  setup.files = std::make_shared<FileScope>(context.config.file_scope, [&folders] { return folders.private_temp(); });
  setup.default_icon = context.default_window_icon;
  setup.commands = route_page_commands(context.access, shell, std::move(own_commands));
  setup.exit_requested = std::move(exit_requested);
  return setup;
}

}  // namespace tovenix::frontend
