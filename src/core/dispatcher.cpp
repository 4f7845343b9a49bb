/*
 * Turns a page call into a handler call and its result into one answer. A call is looked up in the
 * command table, wrapped in a shared ReplyChannel, and then run in place, spawned as a task or
 * posted to the main thread; the three routes meet in run_command, which decodes, calls the
 * handler and converts its result. The registry half checks each handler and record reader against
 * the table when it is added, so the typed unpacking at call time can rely on matching types.
 */
#include "core/dispatcher.h"

#include <atomic>
#include <memory>
#include <source_location>

#include <nlohmann/json.hpp>

#include "base/panic.h"
#include "base/text.h"
#include "core/app.h"
#include "core/commands/dispatcher_commands.h"
#include "core/main_thread.h"

namespace tovenix::core {
namespace {

using platform::CommandReply;

// The reply side of one call. It answers at most once, and a call whose work is dropped without
// answering (a task or posted work discarded when the program ends) is answered when the last holder
// lets go, so the page's call never waits for ever.
class ReplyChannel {
 public:
  ReplyChannel(std::string_view command, platform::Responder respond)
      : command_(command), respond_(std::move(respond)) {}
  // A copy would have its own answered flag, and its destructor would answer the call a second
  // time. Sharing goes through shared_ptr instead.
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;
  ~ReplyChannel() {
    if (!answered_.exchange(true)) deliver(CommandReply::error(command_dropped_error(command_)));
  }

  void send(CommandReply reply) {
    // The exchange sets the flag and reads its old value in one step, so of two threads sending at
    // once only one delivers. The destructor uses the same flag and stays silent after a send.
    if (answered_.exchange(true)) return;
    deliver(std::move(reply));
  }

 private:
  void deliver(CommandReply reply) {
    if (respond_) respond_(std::move(reply));
  }

  std::string command_;
  platform::Responder respond_;
  std::atomic<bool> answered_{false};
};

CommandReply to_command_reply(Result<Reply> result) {
  if (!result) return CommandReply::error(std::move(result.error()));
  if (result->kind == Reply::Kind::Bytes) return CommandReply::bytes(std::move(result->body));
  return CommandReply::json(std::move(result->body));
}

Result<Reply> decode_and_run(App& app, const CommandRegistry& registry, std::size_t index,
                             const platform::CommandCall& call) {
  const CommandDef& def = command_table()[index];
  std::vector<ArgValue> args;
  // A command that reads no key never looks at the body, whatever it holds.
  if (def.arg_count > 0) {
    // Decoding comes before the handler lookup, so a call with bad arguments gets the argument
    // error even when its command has no handler.
    ArgsBody body = ArgsBody::parse(call.args_json);
    auto decoded = decode_args(def.name, def.args(), body, registry.readers());
    if (!decoded) return fail(decoded.error());
    args = std::move(*decoded);
  }
  const CommandFn* handler = registry.handler(index);
  if (!handler) return fail(not_available_error(def));
  // The context refers to the application but holds its own window label. The handler moves values
  // out of args, so the vector serves a single call.
  CommandContext context{app, call.window_label};
  return (*handler)(context, args);
}

// Runs one command on the current thread and answers it. A handler that throws is reported like any
// panic and answered with an error, so the page's call still settles.
void run_command(App& app, const CommandRegistry& registry, std::size_t index, const platform::CommandCall& call,
                 ReplyChannel& reply) {
  // The try covers decoding and conversion as well as the handler, so an exception from a record
  // reader is also reported and answered.
  try {
    reply.send(to_command_reply(decode_and_run(app, registry, index, call)));
  } catch (...) {
    report_current_exception(std::source_location::current());
    reply.send(CommandReply::error(command_panicked_error(command_table()[index].name)));
  }
}

}  // namespace

Result<Reply> respond_optional_string(const std::optional<std::string>& text) {
  if (!text) return Reply::null();
  try {
    // Dumping adds the quotes and escapes: the text a"b is answered as "a\"b".
    return Reply::json(nlohmann::json(*text).dump());
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

// ---- registry ----

CommandRegistry::CommandRegistry() : handlers_(command_table().size()) {
  // The slots are sized from the table before this call because add_erased indexes them. A refusal
  // here means the built-in handlers and the fixed table disagree, which no caller could repair,
  // so it panics.
  if (auto added = add_dispatcher_commands(*this); !added) {
    panic("the dispatcher's own commands do not match the command table: " + added.error());
  }
}

// False both for a name outside the table and for a listed command whose slot is still empty.
bool CommandRegistry::has_handler(std::string_view name) const {
  auto index = find_command(name);
  return index && handlers_[*index];
}

// Null stands for an index past the table as well as an empty slot. The pointer refers into
// handlers_, so it is good only while the registry lives.
const CommandFn* CommandRegistry::handler(std::size_t index) const {
  if (index >= handlers_.size() || !handlers_[index]) return nullptr;
  return &handlers_[index];
}

Status CommandRegistry::add_reader_erased(ArgType type, std::type_index value_type, RecordReader reader) {
  if (!is_record_type(type)) return fail(std::string(arg_type_name(type)) + " is read by the dispatcher itself");
  auto slot = static_cast<std::size_t>(type);
  if (readers_[slot]) return fail("a reader of " + std::string(arg_type_name(type)) + " is already registered");
  readers_[slot] = std::move(reader);
  // Kept beside the reader so that add_erased can compare it with a handler's parameter type; the
  // reader hands its record over in a std::any, which must be cast back to exactly this type.
  reader_types_[slot] = value_type;
  return {};
}

// All checks come before the store, so a refused handler leaves its slot empty and a later add for
// the same name can still succeed.
Status CommandRegistry::add_erased(std::string_view name, const std::vector<dispatch_detail::ParamShape>& shapes,
                                   bool answers_null_only, CommandFn fn) {
  auto index = find_command(name);
  if (!index) return fail("no command is named " + std::string(name));
  if (handlers_[*index]) return fail(std::string(name) + " already has a handler");
  const CommandDef& def = command_table()[*index];
  // This must precede the loop, which uses the position of each shape to index the table's
  // arguments.
  if (shapes.size() != def.arg_count) {
    return fail("the handler of " + std::string(name) + " takes " + std::to_string(shapes.size()) +
                " arguments, the table lists " + std::to_string(def.arg_count));
  }
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const ArgDef& arg = def.args()[i];
    const auto& shape = shapes[i];
    // A list of boxes must be taken as a plain vector even where the table marks it optional. For
    // other types both sides must agree: an optional text needs std::optional<std::string>, and a
    // plain std::string is refused.
    bool optional_matches = arg.type == ArgType::OverlayBoxList ? !shape.optional : shape.optional == arg.optional;
    bool type_matches = false;
    if (is_record_type(arg.type)) {
      const auto& reader_type = reader_types_[static_cast<std::size_t>(arg.type)];
      // This is why readers have to be registered before the handlers that use them.
      if (!reader_type) {
        return fail("no reader of " + std::string(arg_type_name(arg.type)) + " is registered for " + std::string(name));
      }
      type_matches = !shape.builtin && *reader_type == shape.value_type;
    } else {
      // A record parameter has no builtin type, and an empty optional equals no ArgType, so it is
      // refused here too.
      type_matches = shape.builtin == arg.type;
    }
    if (!type_matches || !optional_matches) {
      return fail("argument " + std::string(arg.key) + " of " + std::string(name) + " is " +
                  (arg.optional ? "an optional " : "") + std::string(arg_type_name(arg.type)) +
                  ", which the handler does not take");
    }
  }
  // Only a handler returning Status is checked, since it can answer nothing but null. One
  // returning Reply or Result<Reply> may carry any body, so its declared reply is not compared
  // here.
  if (answers_null_only && def.reply_type.kind != WireKind::Null) {
    return fail("the handler of " + std::string(name) + " answers only null, the table declares another reply");
  }
  handlers_[*index] = std::move(fn);
  return {};
}

// ---- dispatching ----

std::string command_not_found_error(std::string_view name) {
  // This name comes from the call itself and may hold any bytes, so it is made valid UTF-8 first.
  // The two texts below are given names from the table.
  return "Command " + to_valid_utf8(name) + " not found";
}

std::string command_panicked_error(std::string_view name) {
  return std::string(name) + " stopped with an internal error.";
}

std::string command_dropped_error(std::string_view name) {
  return std::string(name) + " was dropped before it could answer.";
}

void dispatch_command(App& app, const CommandRegistry& registry, platform::CommandCall call,
                      platform::Responder respond) {
  auto index = find_command(call.name);
  if (!index) {
    if (respond) respond(CommandReply::error(command_not_found_error(call.name)));
    return;
  }
  const CommandDef& def = command_table()[*index];
  // From here respond belongs to the channel, so every later outcome has to be answered through
  // reply.
  auto reply = std::make_shared<ReplyChannel>(def.name, std::move(respond));

  // The task can outlive this function, so it owns the call and a share of the reply, while app
  // and registry are held by reference and must still exist when it runs.
  if (def.mode == CommandMode::Task) {
    // Decoding and all work happen on the runtime; the dispatcher only spawns.
    app.tasks.spawn([&app, &registry, index = *index, call = std::move(call), reply] {
      run_command(app, registry, index, call, *reply);
    });
    return;
  }
  if (app.on_main_thread()) {
    run_command(app, registry, *index, call, *reply);
    return;
  }
  // Main commands belong on the main thread; a call from elsewhere is posted there rather than run on a
  // thread its handler does not expect. Nothing waits for it.
  auto posted = run_on_main(app, [&app, &registry, index = *index, call = std::move(call), reply] {
    run_command(app, registry, index, call, *reply);
  });
  // The share of the channel held here outlives the discarded work when posting fails, so the page
  // gets the posting error and not the text for a dropped command.
  if (!posted) reply->send(CommandReply::error(posted.error()));
}

void dispatch_command(App& app, platform::CommandCall call, platform::Responder respond) {
  dispatch_command(app, app.commands, std::move(call), std::move(respond));
}

}  // namespace tovenix::core
