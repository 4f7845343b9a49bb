#pragma once
// A lower priority for one thread of our own: work that may wait, beside threads that set the pace, takes
// the processors mostly when those leave them free instead of taking turns with them.

namespace tovenix {

// How much lower (nice steps) a thread that may wait runs than the threads it serves.
inline constexpr int kBackgroundNiceSteps = 10;

// Raises the calling thread's nice value by `steps`, for this thread alone (threads it starts later
// inherit it). False when the system refused; the thread then runs on at its priority, only slower to
// give way.
bool lower_current_thread_priority(int steps);

}  // namespace tovenix
