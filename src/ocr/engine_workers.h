#pragma once
// The threads that run the recognition engine. An engine loads its language models when it is made,
// which costs far more than reading a screenful of text, so the engines made are kept and reused while
// recognitions follow each other. Each set holds some sixty megabytes of models, and a screenful read
// in quarters loads four: once no job has run for a while (`keep`), every set is dropped, and the next
// recognition loads its engines again. Jobs are taken in the order they come, by whichever thread is
// free, so the parts of a picture are read side by side. A job is given the first set of engines no
// other job is using: a set made by an earlier job is used again before a new one is made, so pictures
// read one at a time keep one set loaded, and a screenful read in parts (halves or quarters) or a long
// picture read in strips keeps as many as it reads side by side.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/thread.h"
#include "platform/ocr_engine.h"

namespace tovenix::ocr {

// One set of engines, by language tag; a tag whose engine could not be made keeps none. A set is used by
// one job at a time.
using EngineCache = std::map<std::string, std::unique_ptr<platform::OcrEngine>>;

class EngineWorkers {
 public:
  // A job reads with a set of engines and returns what hands its result to its waiter, which runs once
  // the set is free again: a waiter may post its next job the moment it has the result, and that job
  // must find the set free, or another set would be loaded for it.
  using Handover = std::function<void()>;
  using Job = std::function<Handover(EngineCache&)>;

  // How long the engines stay loaded after the last job by default: recognitions a user starts one
  // after another (another selection, the other mode) find them warm; one left to be read lets the
  // program give their memory back well within half a minute.
  static constexpr std::chrono::milliseconds kDefaultKeep{15000};

  // `released` runs on a worker after idle engines were dropped: the models are tens of thousands of
  // small blocks, which the program's allocator may keep for itself until told to hand them back.
  explicit EngineWorkers(std::size_t threads, std::chrono::milliseconds keep = kDefaultKeep,
                         std::function<void()> released = nullptr);
  ~EngineWorkers();  // finishes queued jobs, then joins the threads
  EngineWorkers(const EngineWorkers&) = delete;
  EngineWorkers& operator=(const EngineWorkers&) = delete;

  void post(Job job);

  // Runs `step` on a worker with that worker's engines and waits for its value. A step that ends
  // without one (it panicked) fails with a text.
  template <class T>
  Result<T> run(std::function<T(EngineCache&)> step) {
    return wait(submit(std::move(step)));
  }

  template <class T>
  std::future<T> submit(std::function<T(EngineCache&)> step) {
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> answer = promise->get_future();
    post([promise, step = std::move(step)](EngineCache& engines) -> Handover {
      auto value = std::make_shared<T>(step(engines));
      return [promise, value] { promise->set_value(std::move(*value)); };
    });
    return answer;
  }

  template <class T>
  static Result<T> wait(std::future<T> answer) {
    try {
      return answer.get();
    } catch (const std::future_error&) {
      return fail(std::string(kJobLostText));
    }
  }

  std::size_t size() const { return threads_.size(); }
  // Sets of engines loaded now; any thread.
  std::size_t loaded_sets() const;

  static constexpr std::string_view kJobLostText = "The text recognition task ended without a result.";

 private:
  using Clock = std::chrono::steady_clock;

  void work_loop();
  // Waits for a job or the end; meanwhile drops the engines once they have been idle for `keep_`.
  // Returns with the lock held, false when the workers are stopping and nothing is queued.
  bool wait_for_job(std::unique_lock<std::mutex>& lock);
  // Whether engines are loaded and no job uses any. Under mutex_.
  bool engines_idle() const;

  const std::chrono::milliseconds keep_;
  const std::function<void()> released_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::vector<EngineCache> caches_;
  std::vector<bool> cache_busy_;  // under mutex_
  std::size_t running_ = 0;       // jobs running now, under mutex_
  Clock::time_point last_done_;   // when the last job ended, under mutex_
  std::vector<Thread> threads_;
};

// How many engine threads the program runs: one per core, at most four (each holds its own models,
// some hundred megabytes for Chinese and English together).
std::size_t engine_thread_count(unsigned cores);

// The engine's own helper threads per engine thread: one, the engine thread itself. Its helpers
// busy-wait between the short parallel steps of recognition; beside other engine threads (strips read
// side by side) and other programs they took cores from the real work and made reading slower, not
// faster. Parallel reading comes from the engine threads alone.
unsigned engine_helper_threads();

}  // namespace tovenix::ocr
