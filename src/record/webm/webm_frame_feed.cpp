#include "record/webm/webm_frame_feed.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace tovenix::record {
namespace {

// How often a waiting taker asks whether the export was cancelled.
constexpr std::chrono::milliseconds kCancelPoll{20};

using FeedItem = Result<std::optional<FedFrame>>;

}  // namespace

struct WebmFrameFeed::State {
  std::unique_ptr<Mp4VideoReader> reader;
  double start_ms = 0, end_ms = 0;

  std::atomic<bool> stop{false};
  ExportWatch stop_watch{{}, &stop};  // the reading thread's own cancel: the feed being dropped
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<FeedItem> ready;  // guarded by mutex
  bool ended = false;             // guarded by mutex: the last item has been handed over
  std::thread worker;

  FeedItem read_one() {
    ExportTicker skipping(&stop_watch);
    auto next = next_webm_frame(*reader, start_ms, end_ms, skipping);
    if (!next) return fail(next.error());
    if (!*next) return std::optional<FedFrame>{};
    RangeFrame& frame = **next;
    auto picture = rgba_to_i420(frame.frame.pixels, frame.frame.width, frame.frame.height);
    return std::optional<FedFrame>(FedFrame{std::move(picture), frame.offset_s});
  }

  void run() {
    for (;;) {
      FeedItem item = read_one();
      const bool last = !item || !*item;
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return stop.load() || !ready; });
      if (stop) return;
      ready = std::move(item);
      ended = last;
      lock.unlock();
      changed.notify_all();
      if (last) return;
    }
  }
};

WebmFrameFeed::WebmFrameFeed(std::unique_ptr<Mp4VideoReader> reader, double start_ms, double end_ms)
    : state_(std::make_unique<State>()) {
  state_->reader = std::move(reader);
  state_->start_ms = start_ms;
  state_->end_ms = end_ms;
  state_->worker = std::thread([state = state_.get()] { state->run(); });
}

WebmFrameFeed::~WebmFrameFeed() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
  }
  state_->changed.notify_all();
  state_->worker.join();
}

Result<std::optional<FedFrame>> WebmFrameFeed::next(ExportTicker& ticker) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  while (!s.changed.wait_for(lock, kCancelPoll, [&] { return s.ready || s.ended; })) {
    lock.unlock();
    auto going = ticker.tick(0);
    if (!going) return fail(going.error());
    lock.lock();
  }
  if (!s.ready) return std::optional<FedFrame>{};  // asked again after the end
  FeedItem item = std::move(*s.ready);
  s.ready.reset();
  lock.unlock();
  s.changed.notify_all();
  return item;
}

}  // namespace tovenix::record
