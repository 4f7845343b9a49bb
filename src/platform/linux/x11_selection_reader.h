#pragma once
// Reads the CLIPBOARD selection on the calling thread, over an X connection of its own, so a worker can
// take a large picture from another program without the main loop: GTK's reads run there, and a picture
// of tens of megabytes would hold every window of the program for as long as it takes to arrive.
//
// A read asks the owner to convert the selection into a property of a private window and waits for it.
// Large content comes in parts (the ICCCM's INCR transfer): each part the owner writes is taken and the
// property deleted, which asks for the next. `limit` bounds each wait for the owner, its first answer and
// every later part, so a transfer that keeps arriving is never cut short; an owner that goes quiet for
// longer fails the read. No read runs longer than kLongestTransfer, nor gathers more than
// kLargestTransfer bytes.
//
// The program's own content is answered by GTK on the main thread, as for any other program; a worker
// that reads it needs the main loop to be running.
//
// cancel() ends every read in flight at once (each fails) and refuses later ones; the destructor cancels
// and waits until no read is left inside.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tovenix::platform::linux {

class X11SelectionReader {
 public:
  using Limit = std::chrono::milliseconds;
  static constexpr std::chrono::seconds kLongestTransfer{180};
  static constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

  X11SelectionReader();
  ~X11SelectionReader();
  X11SelectionReader(const X11SelectionReader&) = delete;
  X11SelectionReader& operator=(const X11SelectionReader&) = delete;

  // The bytes of one target; none when the clipboard has no owner or the owner does not offer it.
  Result<std::optional<std::string>> read(std::string_view target, Limit limit);
  // The names of the targets the owner offers; empty without an owner.
  Result<std::vector<std::string>> read_targets(Limit limit);

  void cancel();

 private:
  bool enter();
  void leave();

  std::mutex mutex_;
  std::condition_variable left_;
  int inside_ = 0;
  bool cancelled_ = false;
  // Readable once cancel() has run: every read polls it beside its connection.
  int wake_fd_ = -1;
};

}  // namespace tovenix::platform::linux
