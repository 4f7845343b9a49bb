/*
 * Wraps a pthread in a movable handle whose State is shared with the running thread. spawn_thread
 * gives the new thread its own reference, so either side may finish first. The body's outcome
 * travels back through the panicked flag, which join reads once the thread has ended.
 */
#include "base/thread.h"

#include <pthread.h>

#include <atomic>
#include <cstring>

#include "base/panic.h"

namespace tovenix {

struct Thread::State {
  pthread_t handle{};
  std::function<void()> body;
  std::source_location where;
  std::atomic<bool> panicked{false};
};

namespace {

// The thread owns one reference to its state, so a detached thread never outlives what it reads.
void* thread_main(void* arg) {
  std::unique_ptr<std::shared_ptr<Thread::State>> own(static_cast<std::shared_ptr<Thread::State>*>(arg));
  Thread::State& state = **own;
  if (!run_guarded(state.body, state.where)) state.panicked = true;
  // Destroys the body's captures on this thread, before join can return, even if a handle still
  // holds the state.
  state.body = nullptr;
  return nullptr;
}

}  // namespace

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    // The thread held so far is let go to run on by itself; overwriting its handle alone would
    // leave it neither joined nor detached.
    detach();
    state_ = std::move(other.state_);
  }
  return *this;
}

Thread::~Thread() { detach(); }

bool Thread::join() {
  // An empty handle also gives false, so false alone does not prove a panic.
  if (!state_) return false;
  pthread_join(state_->handle, nullptr);
  bool ok = !state_->panicked;
  state_.reset();
  return ok;
}

void Thread::detach() {
  if (!state_) return;
  pthread_detach(state_->handle);
  state_.reset();
}

Result<Thread> spawn_thread(std::function<void()> body, std::size_t stack_size, std::source_location where) {
  auto state = std::make_shared<Thread::State>();
  state->body = std::move(body);
  state->where = where;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_size);
  // pthread_create passes only a raw pointer, so the reference travels in a heap object that
  // thread_main takes over and frees.
  auto* thread_ref = new std::shared_ptr<Thread::State>(state);
  int rc = pthread_create(&state->handle, &attr, &thread_main, thread_ref);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // No thread started to take the reference over, so it is freed here.
    delete thread_ref;
    return fail(std::strerror(rc));
  }
  return Thread(std::move(state));
}

void spawn_detached(std::function<void()> body, std::source_location where) {
  auto thread = spawn_thread(std::move(body), kDefaultStackSize, where);
  if (!thread) panic("failed to spawn thread", where);
  thread->detach();
}

}  // namespace tovenix
