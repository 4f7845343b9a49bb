#include "record/webm/webm_frame_feed.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "base/panic.h"
#include "base/thread.h"

namespace tovenix::record {
namespace {

// The text for a reading thread that could not start or ended by a panic.
constexpr const char* kFeedLost = "The recording lost its picture.";

// How often a waiting taker asks whether the export was cancelled.
constexpr std::chrono::milliseconds kCancelPoll{20};

using FeedItem = Result<std::optional<FedFrame>>;

}  // namespace

struct WebmFrameFeed::State {
  std::unique_ptr<Mp4VideoReader> reader;
  MediaTime start, end;

  std::atomic<bool> stop{false};
  ExportWatch stop_watch{{}, &stop};  // the reading thread's own cancel: the feed being dropped
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<FeedItem> ready;      // guarded by mutex
  bool ended = false;                 // guarded by mutex: the last item has been handed over
  std::optional<std::string> broken;  // guarded by mutex: the thread did not start or died
  std::optional<I420Frame> spare;     // guarded by mutex: planes handed back, for the next conversion
  Thread worker;

  // Ends a taker's wait when the thread cannot hand out anything more.
  void lose(std::string why) {
    {
      std::lock_guard lock(mutex);
      if (!ended) broken = std::move(why);
    }
    changed.notify_all();
  }

  FeedItem read_one() {
    ExportTicker skipping(&stop_watch);
    auto next = next_webm_frame(*reader, start, end, skipping);
    if (!next) return fail(next.error());
    if (!*next) return std::optional<FedFrame>{};
    const DecodedFrame& frame = **next;
    Result<I420Frame> picture = take_spare();
    if (auto converted = load_webm_picture(*reader, frame, *picture); !converted) picture = fail(converted.error());
    return std::optional<FedFrame>(FedFrame{std::move(picture), frame.frame.time});
  }

  // The planes of a frame the encoder is done with, or new ones.
  I420Frame take_spare() {
    std::lock_guard lock(mutex);
    I420Frame planes = std::move(spare).value_or(I420Frame{});
    spare.reset();
    return planes;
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

WebmFrameFeed::WebmFrameFeed(std::unique_ptr<Mp4VideoReader> reader, MediaTime start, MediaTime end)
    : state_(std::make_unique<State>()) {
  state_->reader = std::move(reader);
  state_->start = start;
  state_->end = end;
  auto started = spawn_thread([state = state_.get()] {
    if (!run_guarded([state] { state->run(); })) state->lose(kFeedLost);
  });
  if (started) {
    state_->worker = std::move(*started);
  } else {
    state_->lose(started.error());
  }
}

WebmFrameFeed::~WebmFrameFeed() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
  }
  state_->changed.notify_all();
  if (state_->worker.joinable()) state_->worker.join();
}

void WebmFrameFeed::reuse(I420Frame&& done) {
  std::lock_guard lock(state_->mutex);
  state_->spare = std::move(done);
}

Result<std::optional<FedFrame>> WebmFrameFeed::next(ExportTicker& ticker) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  while (!s.changed.wait_for(lock, kCancelPoll, [&] { return s.ready || s.ended || s.broken; })) {
    lock.unlock();
    auto going = ticker.tick(0);
    if (!going) return fail(going.error());
    lock.lock();
  }
  if (!s.ready && s.broken) return fail(*s.broken);
  if (!s.ready) return std::optional<FedFrame>{};  // asked again after the end
  FeedItem item = std::move(*s.ready);
  s.ready.reset();
  lock.unlock();
  s.changed.notify_all();
  return item;
}

}  // namespace tovenix::record
