#pragma once
// The command dispatcher: the one entry through which every page command reaches the host. For a name
// in the command table it decodes the call's arguments in table order, runs the handler (on the main
// thread during the call, or as a task on the task runtime) and answers the call exactly once: with the
// handler's JSON value or bytes, with its error text unchanged, or with the argument error.
//
// Handlers are attached to table entries in a CommandRegistry. The dispatcher's own commands are in
// every registry; each subsystem adds its handlers (and the readers of its record types) from its
// `install(App&, CommandRegistry&)` when the application is assembled, before the shell delivers the
// first call:
//
//   registry.add_record_reader<std::vector<marks::MarkInput>>(ArgType::MarkInputList, &read_marks);
//   registry.add("replace_rectangles", [](CommandContext& ctx, std::vector<marks::MarkInput> marks,
//                                         double stage_width, double stage_height, std::string reason)
//                                          -> Status { ... });
//
// A handler's parameters after the context are the command's arguments in table order, typed as the
// table says (see ParamType below); `add` refuses a handler whose parameters do not match. A command
// without a handler answers that it is not available in this build, naming the subsystem.

#include <any>
#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "core/command_args.h"
#include "core/command_table.h"
#include "platform/page_bridge.h"

namespace tovenix::core {

class App;

// A handler's successful answer: JSON text (null, a value, an object) or raw bytes.
struct Reply {
  enum class Kind { Json, Bytes };
  Kind kind = Kind::Json;
  std::string body;

  static Reply null() { return {Kind::Json, "null"}; }
  static Reply json(std::string text) { return {Kind::Json, std::move(text)}; }
  static Reply bytes(std::string data) { return {Kind::Bytes, std::move(data)}; }
  static Reply boolean(bool value) { return {Kind::Json, value ? "true" : "false"}; }
};

// Answers with the text as a JSON string, or with null when there is none. A text that cannot be
// written as JSON (bytes that are not UTF-8) gives the writer's message as the error.
Result<Reply> respond_optional_string(const std::optional<std::string>& text);

// What a handler gets besides its arguments: the application and the label of the calling window.
struct CommandContext {
  App& app;
  std::string window_label;
};

// ---- handler parameter types ----
//
// text: std::string; number: double; uint32, uint64, int64: std::uint32_t, std::uint64_t, std::int64_t;
// bool: bool; four int32: Int32x4; OverlayBox: StageRect; list of OverlayBox: std::vector<StageRect>;
// a record type: the type its registered reader returns. An optional argument is std::optional of it.

namespace dispatch_detail {

template <class T>
struct Param {
  static constexpr bool optional = false;
  using Value = T;
};
template <class T>
struct Param<std::optional<T>> {
  static constexpr bool optional = true;
  using Value = T;
};

template <class V>
constexpr std::optional<ArgType> builtin_type() {
  if constexpr (std::is_same_v<V, std::string>) return ArgType::Text;
  else if constexpr (std::is_same_v<V, double>) return ArgType::Number;
  else if constexpr (std::is_same_v<V, std::uint32_t>) return ArgType::Uint32;
  else if constexpr (std::is_same_v<V, std::uint64_t>) return ArgType::Uint64;
  else if constexpr (std::is_same_v<V, std::int64_t>) return ArgType::Int64;
  else if constexpr (std::is_same_v<V, bool>) return ArgType::Bool;
  else if constexpr (std::is_same_v<V, Int32x4>) return ArgType::FourInt32;
  else if constexpr (std::is_same_v<V, StageRect>) return ArgType::OverlayBox;
  else if constexpr (std::is_same_v<V, std::vector<StageRect>>) return ArgType::OverlayBoxList;
  else return std::nullopt;
}

// The shape of one handler parameter, compared with the table entry when the handler is added.
struct ParamShape {
  std::optional<ArgType> builtin;  // none: a record type
  bool optional;
  std::type_index value_type;
};

template <class A>
ParamShape shape_of() {
  using P = Param<std::remove_cvref_t<A>>;
  return {builtin_type<typename P::Value>(), P::optional, std::type_index(typeid(typename P::Value))};
}

template <class V>
V take_value(ArgValue& value) {
  if constexpr (builtin_type<V>().has_value()) {
    return std::get<V>(std::move(value));
  } else {
    return std::any_cast<V>(std::move(std::get<RecordValue>(value).value));
  }
}

template <class A>
std::remove_cvref_t<A> take(ArgValue& value) {
  using P = Param<std::remove_cvref_t<A>>;
  if constexpr (P::optional) {
    if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
    return take_value<typename P::Value>(value);
  } else {
    return take_value<typename P::Value>(value);
  }
}

template <class F>
struct Signature : Signature<decltype(&F::operator())> {};
template <class R, class... A>
struct Signature<R (*)(CommandContext&, A...)> {
  using Return = R;
  using Args = std::tuple<A...>;
};
template <class C, class R, class... A>
struct Signature<R (C::*)(CommandContext&, A...) const> : Signature<R (*)(CommandContext&, A...)> {};
template <class C, class R, class... A>
struct Signature<R (C::*)(CommandContext&, A...)> : Signature<R (*)(CommandContext&, A...)> {};

template <class R>
Result<Reply> to_reply(R&& result) {
  if constexpr (std::is_same_v<std::remove_cvref_t<R>, Result<Reply>>) {
    return std::forward<R>(result);
  } else if constexpr (std::is_same_v<std::remove_cvref_t<R>, Status>) {
    if (!result) return fail(result.error());
    return Reply::null();
  } else {
    static_assert(std::is_same_v<std::remove_cvref_t<R>, Reply>, "a handler returns Result<Reply>, Status or Reply");
    return std::forward<R>(result);
  }
}

}  // namespace dispatch_detail

// A handler with its arguments decoded, in table order.
using CommandFn = std::function<Result<Reply>(CommandContext&, std::vector<ArgValue>&)>;

class CommandRegistry {
 public:
  // A registry holding the dispatcher's own commands.
  CommandRegistry();

  // Attaches the owner's reader of a record type. Readers come before the handlers that take the type.
  template <class T>
  Status add_record_reader(ArgType type, std::function<Result<T>(const nlohmann::json&)> read) {
    if (!read) return fail("no reader given");
    RecordReader erased = [read = std::move(read)](const nlohmann::json& value) -> Result<RecordValue> {
      auto record = read(value);
      if (!record) return fail(record.error());
      return RecordValue(std::in_place, std::any(std::move(*record)));
    };
    return add_reader_erased(type, std::type_index(typeid(T)), std::move(erased));
  }

  // Attaches a handler to a table entry; refused when the name is unknown, already has a handler, or
  // the parameters do not match the entry's arguments, or when it returns a bare Status (which answers
  // null) for a command whose table entry declares another reply.
  template <class F>
  Status add(std::string_view name, F handler) {
    using Sig = dispatch_detail::Signature<std::decay_t<F>>;
    return add_typed<typename Sig::Return>(name, std::move(handler), static_cast<typename Sig::Args*>(nullptr));
  }

  bool has_handler(std::string_view name) const;
  const CommandFn* handler(std::size_t index) const;
  const RecordReaders& readers() const { return readers_; }

 private:
  template <class R, class F, class... A>
  Status add_typed(std::string_view name, F handler, std::tuple<A...>*) {
    std::vector<dispatch_detail::ParamShape> shapes = {dispatch_detail::shape_of<A>()...};
    CommandFn erased = [handler = std::move(handler)](CommandContext& ctx, std::vector<ArgValue>& args) {
      return invoke_with(handler, ctx, args, std::index_sequence_for<A...>{}, static_cast<std::tuple<A...>*>(nullptr));
    };
    constexpr bool answers_null_only = std::is_same_v<std::remove_cvref_t<R>, Status>;
    return add_erased(name, shapes, answers_null_only, std::move(erased));
  }

  template <class F, std::size_t... I, class... A>
  static Result<Reply> invoke_with(const F& handler, CommandContext& ctx, std::vector<ArgValue>& args,
                                   std::index_sequence<I...>, std::tuple<A...>*) {
    return dispatch_detail::to_reply(handler(ctx, dispatch_detail::take<A>(args[I])...));
  }

  Status add_reader_erased(ArgType type, std::type_index value_type, RecordReader reader);
  Status add_erased(std::string_view name, const std::vector<dispatch_detail::ParamShape>& shapes,
                    bool answers_null_only, CommandFn fn);

  std::vector<CommandFn> handlers_;  // one slot per table entry
  RecordReaders readers_;
  std::array<std::optional<std::type_index>, kArgTypeCount> reader_types_;
};

// The one way a subsystem's add_*_commands attaches its handlers:
//   return all_added({registry.add("a", &a), registry.add("b", &b)});
// Every handler is tried; the answer is the first refusal, or success.
inline Status all_added(std::initializer_list<Status> added) {
  for (const Status& status : added) {
    if (!status) return status;
  }
  return {};
}

// Answers one page call through `registry`. Main commands run during the call when it is made on the
// main thread (as the shell does); called from any other thread, the command is posted to the main
// thread instead. Task commands are handed to the task runtime and answer from a worker. An unknown
// name is answered with "Command <name> not found". The registry must outlive the calls it answers.
void dispatch_command(App& app, const CommandRegistry& registry, platform::CommandCall call,
                      platform::Responder respond);

// The shell's command handler: dispatches through the application's registry (`App::commands`).
void dispatch_command(App& app, platform::CommandCall call, platform::Responder respond);

// The error texts the dispatcher itself answers with.
std::string command_not_found_error(std::string_view name);
std::string command_panicked_error(std::string_view name);
std::string command_dropped_error(std::string_view name);

}  // namespace tovenix::core
