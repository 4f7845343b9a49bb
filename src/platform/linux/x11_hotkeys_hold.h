#pragma once
// The time limit of the input that a hot key holds (`HotkeyInput::HeldUntilReleased`). Internal to the
// X11 hot keys.
//
// A combination that holds input is a key grab in synchronous mode: at its press the X server freezes
// the pointer and the keyboard and queues everything that follows until the grabbing connection lets
// it go. That connection is the toolkit's, read on the main thread, so that the window the press brings
// up can take the queued input with a grab of its own (the server lets the client that froze the
// devices grab them). A main thread that is busy or hangs must not leave the desktop frozen, though:
// this limit watches the keys' raw presses on a connection and a thread of its own, and lets the input
// go when the program has not done so within the limit of the press.

#include <chrono>
#include <memory>
#include <vector>

struct _XDisplay;

namespace tovenix::platform::linux {

// Lets the input held by `display`'s synchronous key grab go on, in the order it came.
void let_held_input_go(_XDisplay* display);

class HeldInputLimit {
 public:
  // Watches for presses of the grabs on `held_on` (which must outlive the limit); none when the X
  // server cannot report raw key presses, or Xlib was not set up for threads (the limit then cannot
  // speak on the toolkit's connection from its own thread).
  static std::unique_ptr<HeldInputLimit> start(_XDisplay* held_on, std::chrono::milliseconds limit);
  ~HeldInputLimit();
  HeldInputLimit(const HeldInputLimit&) = delete;
  HeldInputLimit& operator=(const HeldInputLimit&) = delete;

  // The key codes whose presses hold input from now on.
  void set_keys(std::vector<unsigned> keycodes);
  // The program let go of the input held since the press at `press_time` (the server's time of the
  // press) and of every press before it.
  void released(unsigned long press_time);

 private:
  struct Running;
  explicit HeldInputLimit(std::unique_ptr<Running> running);
  std::unique_ptr<Running> running_;
};

}  // namespace tovenix::platform::linux
