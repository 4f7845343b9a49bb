#include "platform/linux/glib_main_loop.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <limits>
#include <optional>

#include "base/numeric.h"
#include "base/panic.h"

namespace tovenix::platform::linux {
namespace {

// A deadline far enough away to mean "never" in practice, yet small enough that GLib's own
// arithmetic on ready times cannot overflow.
constexpr std::int64_t kFarFutureUs = std::numeric_limits<std::int64_t>::max() / 2;

// The event source that carries all of our work: its ready time is the earliest deadline in the
// queue (or never), so GLib wakes up exactly when something falls due.
struct WorkSource {
  GSource base;
  GlibMainLoop* owner;
};

std::int64_t due_after(std::chrono::milliseconds delay) {
  const std::int64_t ms = delay.count() < 0 ? 0 : delay.count();
  const std::int64_t due = num::saturating_add(g_get_monotonic_time(), num::saturating_mul<std::int64_t>(ms, 1000));
  return due < kFarFutureUs ? due : kFarFutureUs;
}

}  // namespace

int GlibMainLoop::dispatch_source(GSource* source, int (*)(void*), void*) {
  reinterpret_cast<WorkSource*>(source)->owner->dispatch_due();
  return G_SOURCE_CONTINUE;
}

int GlibMainLoop::on_signal(void* self) {
  static_cast<GlibMainLoop*>(self)->deliver_termination();
  return G_SOURCE_CONTINUE;
}

GlibMainLoop::GlibMainLoop() : context_(g_main_context_ref(g_main_context_default())) {
  static GSourceFuncs funcs = [] {
    GSourceFuncs f{};
    f.dispatch = &GlibMainLoop::dispatch_source;
    return f;
  }();
  work_source_ = g_source_new(&funcs, sizeof(WorkSource));
  reinterpret_cast<WorkSource*>(work_source_)->owner = this;
  g_source_set_priority(work_source_, G_PRIORITY_DEFAULT);
  g_source_set_name(work_source_, "tovenix main-loop work");
  g_source_attach(work_source_, context_);
}

GlibMainLoop::~GlibMainLoop() {
  for (unsigned id : signal_source_ids_) g_source_remove(id);
  g_source_destroy(work_source_);
  g_source_unref(work_source_);
  g_main_context_unref(context_);
}

Status GlibMainLoop::post(Work work) { return enqueue(std::chrono::milliseconds(0), std::move(work)); }

Status GlibMainLoop::post_after(std::chrono::milliseconds delay, Work work) {
  return enqueue(delay, std::move(work));
}

Status GlibMainLoop::enqueue(std::chrono::milliseconds delay, Work work) {
  if (!work) return fail("no work to post");
  std::lock_guard lock(mutex_);
  // The deadline is taken under the lock so that, for work due at once, deadline order and
  // queue order agree and posts run first in, first out.
  queue_.push(Entry{due_after(delay), next_seq_++, std::move(work)});
  update_ready_time_locked();
  return {};
}

// Setting the ready time wakes the context when another thread is polling it, which is what makes
// posting from any thread work.
void GlibMainLoop::update_ready_time_locked() {
  g_source_set_ready_time(work_source_, queue_.empty() ? -1 : queue_.top().due_us);
}

std::optional<MainLoop::Work> GlibMainLoop::take_due(std::int64_t horizon_us) {
  std::lock_guard lock(mutex_);
  if (queue_.empty() || queue_.top().due_us > horizon_us) {
    update_ready_time_locked();
    return std::nullopt;
  }
  Work work = std::move(queue_.top().work);
  queue_.pop();
  update_ready_time_locked();
  return work;
}

// Runs everything due when this dispatch began, one entry at a time, so that work posted meanwhile
// keeps its place and a quit stops the rest from running until the loop runs again.
void GlibMainLoop::dispatch_due() {
  const std::int64_t horizon = g_get_monotonic_time();
  while (!quit_requested_.load()) {
    std::optional<Work> work = take_due(horizon);
    if (!work) return;
    run_guarded(*work);
  }
}

namespace {

// The process ends right after the loop (without tearing down), and GDBus writes replies from a thread
// of its own: a reply to a call the loop has already handled, such as the tray menu's Quit, could be lost
// with it. The session bus connection is shared (the tray's library opened it), so this takes that one.
void flush_session_bus() {
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
}

}  // namespace

// Iterating the context ourselves (rather than through a GMainLoop) lets a quit that comes before
// run(), or from another thread while run() is starting, still end the loop: the flag is checked
// before every iteration and the wake-up is never lost.
int GlibMainLoop::run() {
  for (;;) {
    std::optional<int> code;
    {
      std::lock_guard lock(mutex_);
      code = quit_code_;
      quit_code_.reset();
      if (code) quit_requested_ = false;
    }
    if (code) {
      flush_session_bus();
      return *code;
    }
    g_main_context_iteration(context_, TRUE);
  }
}

void GlibMainLoop::quit(int code) {
  {
    std::lock_guard lock(mutex_);
    quit_code_ = code;
    quit_requested_ = true;
  }
  g_main_context_wakeup(context_);
}

void GlibMainLoop::on_termination_request(Work handler) {
  {
    std::lock_guard lock(mutex_);
    termination_handler_ = std::move(handler);
  }
  if (!signal_source_ids_.empty()) return;
  // The sources belong to the default context, so the handler runs on the main thread.
  for (int signum : {SIGTERM, SIGINT}) signal_source_ids_.push_back(g_unix_signal_add(signum, &on_signal, this));
}

void GlibMainLoop::deliver_termination() {
  Work handler;
  {
    std::lock_guard lock(mutex_);
    handler = termination_handler_;
  }
  if (handler) run_guarded(handler);
}

MainLoop::Clock::time_point GlibMainLoop::now() const { return Clock::now(); }

}  // namespace tovenix::platform::linux
