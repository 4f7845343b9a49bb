#include "longcap/long_scroll.h"

#include <memory>
#include <thread>

#include "base/thread.h"
#include "core/app.h"
#include "core/command_table.h"
#include "core/main_thread.h"

namespace tovenix::longcap {
namespace {

// Clears `pass_pending` when the queued check is done with, whether it ran or the main loop dropped it,
// so a lost check can never stop the poll from queueing the next one.
struct PendingRelease {
  LongScrollState& state;
  ~PendingRelease() { state.pass_pending.store(false); }
};

void queue_pass_check(App& app) {
  LongScrollState& state = app.data.longcap.scroll;
  if (state.pass_pending.exchange(true)) return;
  auto release = std::make_shared<PendingRelease>(state);
  // On failure the work, and with it the last holder of `release`, is already gone.
  (void)core::run_on_main(app, [&app, release] { app.longcap->apply_scroll_pass_on_main(); });
}

void start_poll(App& app) {
  LongScrollState& state = app.data.longcap.scroll;
  if (state.poll_running.exchange(true)) return;
  auto thread = spawn_thread([&app] { run_long_scroll_poll(app); });
  if (!thread) {
    // No poll now; the next switch-on tries again. The pass-through is still applied once below.
    state.poll_running.store(false);
    return;
  }
  state.polls_started.fetch_add(1);
  thread->detach();
}

}  // namespace

void run_long_scroll_poll(App& app) {
  LongScrollState& state = app.data.longcap.scroll;
  for (;;) {
    std::this_thread::sleep_for(kLongScrollPollPeriod);
    if (!state.poll_continues()) return;
    queue_pass_check(app);
  }
}

Status set_long_scroll(core::CommandContext& ctx, bool on, std::optional<StageRect> hole,
                       std::vector<StageRect> chrome) {
  App& app = ctx.app;
  if (!app.longcap->built()) return fail(core::not_available_error("set_long_scroll"));

  if (on && hole) {
    app.data.longcap.scroll.pass.set(LongScrollPass{std::move(chrome), *hole, LongScrollPass::Through::Unknown});
    start_poll(app);
    (void)core::run_on_main(app, [&app] { app.longcap->apply_scroll_pass_on_main(); });
  } else {
    (void)core::run_on_main(app, [&app] { app.longcap->clear_scroll_pass_on_main(); });
  }
  return {};
}

}  // namespace tovenix::longcap
