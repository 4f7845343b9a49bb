#pragma once
// The main loop on GLib's default main context, the one GTK iterates too, so work posted here
// interleaves with the toolkit's own events on the one main thread.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <queue>
#include <vector>

#include "platform/main_loop.h"

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace tovenix::platform::linux {

class GlibMainLoop final : public MainLoop {
 public:
  GlibMainLoop();
  ~GlibMainLoop() override;
  GlibMainLoop(const GlibMainLoop&) = delete;
  GlibMainLoop& operator=(const GlibMainLoop&) = delete;

  Status post(Work work) override;
  Status post_after(std::chrono::milliseconds delay, Work work) override;
  int run() override;
  void quit(int code) override;
  void on_termination_request(Work handler) override;
  Clock::time_point now() const override;

 private:
  // A queued piece of work. A plain post is an entry due at once, so posts and timers share one
  // order: by deadline, then by the order they were queued.
  struct Entry {
    std::int64_t due_us;  // GLib monotonic time
    std::uint64_t seq;
    mutable Work work;  // moved out of the queue's top just before it is popped
  };
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.due_us != b.due_us ? a.due_us > b.due_us : a.seq > b.seq;
    }
  };

  // GLib callbacks, spelled with the plain types GLib's typedefs stand for.
  static int dispatch_source(GSource* source, int (*callback)(void*), void* data);
  static int on_signal(void* self);

  Status enqueue(std::chrono::milliseconds delay, Work work);
  void dispatch_due();
  std::optional<Work> take_due(std::int64_t horizon_us);
  void update_ready_time_locked();
  void deliver_termination();

  GMainContext* context_;
  GSource* work_source_;

  std::mutex mutex_;
  std::priority_queue<Entry, std::vector<Entry>, Later> queue_;
  std::uint64_t next_seq_ = 0;
  std::optional<int> quit_code_;
  std::atomic<bool> quit_requested_{false};
  Work termination_handler_;

  std::vector<unsigned> signal_source_ids_;
};

}  // namespace tovenix::platform::linux
