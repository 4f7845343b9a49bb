/*
 * Opens message-bus connections and turns GDBus's asynchronous calls into waits that block only
 * the calling thread. AtspiBus::connect finds an address and opens it, going through the session
 * bus when the environment names none. call_all then sends a batch under one private context, and
 * on_reply stores each result and counts it off until none is outstanding. process_ids is built on
 * call_all and keeps its answers in a map behind a mutex. A deadline is passed down through all
 * the steps, so each step gets only the time the earlier ones left.
 */
#include "platform/linux/atspi_bus.h"

#include <gio/gio.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "base/numeric.h"

namespace tovenix::platform::linux {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, rounded up so that no call gives up before it, at least 1
// (GDBus reads 0 as "no time-out") and at most what its time-out takes; none once it has passed.
std::optional<int> remaining_ms(Deadline deadline) {
  // Rounding up turns 0.2 ms left into 1, where truncation would give 0 and report the deadline as
  // passed.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return std::nullopt;
  // GDBus takes INT_MAX itself as no time-out at all, so the cap stays one below it.
  return static_cast<int>(std::min<long long>(left, INT_MAX - 1));
}

// A main context of the calling thread's own, current while it lives: the replies of the calls made
// meanwhile are delivered to it, never to the default context the main loop runs.
class PrivateContext {
 public:
  // The push and the pop in the destructor must happen on the same thread and nest like a stack,
  // so an instance belongs in a local variable.
  PrivateContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  ~PrivateContext() {
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  PrivateContext(const PrivateContext&) = delete;
  PrivateContext& operator=(const PrivateContext&) = delete;

  // Iterates until `done`; at the deadline, `cancel` is cancelled so pending operations end.
  void run_until(const bool& done, Deadline deadline, GCancellable* cancel) {
    // A deadline that has already passed gives 0, so the timer fires at once and the operation is
    // still ended through its callback.
    const int wait = remaining_ms(deadline).value_or(0);
    GSource* timer = g_timeout_source_new(static_cast<guint>(wait));
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
          g_cancellable_cancel(static_cast<GCancellable*>(data));
          return G_SOURCE_REMOVE;
        },
        cancel, nullptr);
    // The timer only cancels and does not end the loop. The cancelled operation still completes
    // through its own callback, which must set `done`; returning earlier would leave that callback
    // a pointer to dead stack data.
    g_source_attach(timer, context_);
    while (!done) g_main_context_iteration(context_, TRUE);
    // The context holds its own reference to an attached source, so dropping ours would not be
    // enough to stop a timer that has yet to fire.
    g_source_destroy(timer);
    g_source_unref(timer);
  }
  // Needs no timer as long as each pending operation ends by itself. The count is changed by
  // callbacks that run inside this very loop, on this thread, so it needs no lock.
  void run_until_zero(const std::size_t& outstanding) {
    while (outstanding > 0) g_main_context_iteration(context_, TRUE);
  }

 private:
  GMainContext* context_;
};

// Opens a message-bus connection to `address`, giving up at the deadline.
Result<GDBusConnection*> open_connection(const std::string& address, Deadline deadline) {
  // Lives on the stack and is written by the callback below, so the function may not return before
  // `done` is set.
  struct Opening {
    bool done = false;
    GDBusConnection* connection = nullptr;
    std::string error;
  } opening;
  PrivateContext context;
  GCancellable* cancel = g_cancellable_new();
  // The message-bus flag makes GDBus greet the bus and obtain a unique name, without which the bus
  // would not route calls.
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  g_dbus_connection_new_for_address(
      address.c_str(), flags, nullptr, cancel,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* state = static_cast<Opening*>(data);
        GError* error = nullptr;
        state->connection = g_dbus_connection_new_for_address_finish(result, &error);
        if (error) {
          state->error = error->message;
          g_error_free(error);
        }
        state->done = true;
      },
      &opening);
  context.run_until(opening.done, deadline, cancel);
  g_object_unref(cancel);
  if (!opening.connection) return fail(opening.error.empty() ? "the connection failed" : opening.error);
  // With this flag on, GDBus would end the whole process when the bus goes away.
  g_dbus_connection_set_exit_on_close(opening.connection, FALSE);
  return opening.connection;
}

std::optional<std::string> session_bus_address() {
  const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // A variable that is set but empty counts as unset.
  if (named && *named) return std::string(named);
  // The per-user bus that systemd and dbus-broker put in the runtime folder.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::nullopt;
  const std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
  std::error_code error;
  // The overload with an error code does not throw, so a missing or unreadable path simply means
  // no bus.
  if (!std::filesystem::is_socket(socket, error)) return std::nullopt;
  // A D-Bus address reserves some characters, so a space in the folder's name must become %20. A
  // runtime folder of /run/user/1000 gives unix:path=/run/user/1000/bus.
  gchar* escaped = g_dbus_address_escape_value(socket.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

// One per call, allocated by call_all and deleted by on_reply. Both pointers lead to call_all's
// locals.
struct ReplySlot {
  std::optional<Variant>* out;
  std::size_t* outstanding;
};

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* slot = static_cast<ReplySlot*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // The finished call hands over a full reference, which the Variant now owns. On an error,
  // including a reply of another type than asked for, the slot stays empty.
  if (reply) *slot->out = Variant(reply);
  if (error) g_error_free(error);
  --*slot->outstanding;
  delete slot;
}

}  // namespace

void VariantFree::operator()(GVariant* value) const { g_variant_unref(value); }

Result<std::unique_ptr<AtspiBus>> AtspiBus::connect(Deadline deadline) {
  std::string address;
  if (const char* named = std::getenv("AT_SPI_BUS_ADDRESS"); named && *named) {
    address = named;
  } else {
    const std::optional<std::string> session_address = session_bus_address();
    if (!session_address) return fail(std::string(kNoAccessibilityBus) + ": no session bus");
    auto session = open_connection(*session_address, deadline);
    if (!session) return fail(std::string(kNoAccessibilityBus) + ": " + session.error());
    // Takes over the session connection and closes it at the end of this block, once the address
    // has been asked for.
    AtspiBus launcher(*session);
    std::vector<BusCall> ask;
    ask.push_back({"org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, G_VARIANT_TYPE("(s)")});
    auto answer = launcher.call_all(std::move(ask), deadline);
    if (!answer[0]) return fail(std::string(kNoAccessibilityBus) + ": the session has no accessibility bus launcher");
    const gchar* text = nullptr;
    // "&s" borrows the text from the reply, so it is copied into `address` before the reply is
    // released.
    g_variant_get(answer[0]->get(), "(&s)", &text);
    address = text ? text : "";
    if (address.empty()) return fail(std::string(kNoAccessibilityBus) + ": the launcher gave no address");
  }
  auto connection = open_connection(address, deadline);
  if (!connection) return fail(std::string(kNoAccessibilityBus) + ": " + connection.error());
  return std::unique_ptr<AtspiBus>(new AtspiBus(*connection));
}

AtspiBus::~AtspiBus() {
  // Starts the close without waiting for it; GDBus keeps the connection referenced until that
  // operation is over.
  g_dbus_connection_close(connection_, nullptr, nullptr, nullptr);
  g_object_unref(connection_);
}

bool AtspiBus::closed() const { return g_dbus_connection_is_closed(connection_); }

std::vector<std::optional<Variant>> AtspiBus::call_all(std::vector<BusCall> calls, Deadline deadline) {
  // Sized once and not resized afterwards, because each pending call holds a pointer to its
  // element. Reply i belongs to call i.
  std::vector<std::optional<Variant>> replies(calls.size());
  std::size_t outstanding = 0;
  PrivateContext context;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    BusCall& call = calls[i];
    // Measured anew for each call, so that the later ones in a long batch do not run past the
    // deadline.
    const std::optional<int> timeout = remaining_ms(deadline);
    if (!timeout) {
      // An unsent call has nobody to consume its floating parameters; sinking the reference and
      // dropping it frees them.
      if (call.parameters) g_variant_unref(g_variant_ref_sink(call.parameters));
      continue;
    }
    ++outstanding;
    // Each call ends by its time-out at the latest, which GDBus delivers to this thread's context.
    g_dbus_connection_call(connection_, call.destination.c_str(), call.path.c_str(), call.interface, call.method,
                           call.parameters, call.reply_type, G_DBUS_CALL_FLAGS_NONE, *timeout, nullptr, &on_reply,
                           new ReplySlot{&replies[i], &outstanding});
  }
  context.run_until_zero(outstanding);
  return replies;
}

std::vector<std::optional<std::int32_t>> AtspiBus::process_ids(const std::vector<std::string>& bus_names,
                                                               Deadline deadline) {
  std::vector<std::string> unknown;
  {
    std::lock_guard lock(mutex_);
    // Keeps a repeated name from being asked twice: for a, b, a with b already known, only a is
    // asked, once.
    std::set<std::string> asked;
    for (const std::string& name : bus_names) {
      if (!pids_.contains(name) && asked.insert(name).second) unknown.push_back(name);
    }
  }
  if (!unknown.empty()) {
    std::vector<BusCall> calls;
    for (const std::string& name : unknown) {
      calls.push_back({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(u)")});
    }
    // The lock is not held while waiting, so a slow bus does not block other threads that read the
    // map. Two threads may ask for the same name; the second answer then just replaces the first.
    auto answers = call_all(std::move(calls), deadline);
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < unknown.size(); ++i) {
      if (!answers[i]) continue;  // not remembered: a later reading asks again
      guint32 pid = 0;
      g_variant_get(answers[i]->get(), "(u)", &pid);
      pids_[unknown[i]] = num::saturate_int<std::int32_t>(pid);
    }
  }
  // Built from the map in the order of `bus_names`, duplicates included, so callers can pair entry
  // i with name i.
  std::vector<std::optional<std::int32_t>> pids;
  std::lock_guard lock(mutex_);
  for (const std::string& name : bus_names) {
    auto found = pids_.find(name);
    pids.push_back(found != pids_.end() ? found->second : std::nullopt);
  }
  return pids;
}

}  // namespace tovenix::platform::linux
