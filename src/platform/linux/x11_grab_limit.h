#pragma once
// The time limit of a window's grab of the pointer and keyboard (webview_input_hold.cpp), kept on a
// thread of its own. Internal to the web-view shell.
//
// A window that is not in place yet holds the desktop's input with an active grab, a short while at
// most. The grab is the toolkit's, made on the main thread; a limit that ran on the main loop would not
// run while the main thread is busy or hangs, and the desktop would stay without its pointer and keyboard
// all that time (a click does nothing anywhere). So the limit waits on its own thread and, when it runs
// out, ends the grab on the toolkit's connection itself. The main thread still tidies its own record
// of the grab once it runs again.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

struct _XDisplay;

namespace tovenix::platform::linux {

class GrabLimit {
 public:
  // A limit that ends grabs made on `display` (which must outlive it); none when Xlib was not set up
  // for threads (no other thread may speak on the toolkit's connection then).
  static std::unique_ptr<GrabLimit> start(_XDisplay* display);
  ~GrabLimit();
  GrabLimit(const GrabLimit&) = delete;
  GrabLimit& operator=(const GrabLimit&) = delete;

  // The grab numbered `grab` of the input devices `devices` (their XInput ids) has begun: it ends
  // `limit` from now unless `ended` is told first. A grab watched before is no longer watched.
  void watch(std::uint64_t grab, std::vector<int> devices, std::chrono::milliseconds limit);
  // The main thread ended the grab numbered `grab`: the limit leaves it alone. Once this returns, the
  // limit does not end it any more, so that a later grab made after it is never ended in its place.
  void ended(std::uint64_t grab);
  // Whether the limit ended the grab numbered `grab`.
  bool ran_out(std::uint64_t grab) const;

 private:
  struct Running;
  explicit GrabLimit(std::unique_ptr<Running> running);
  std::unique_ptr<Running> running_;
};

}  // namespace tovenix::platform::linux
