#pragma once
// Page nudges go out one at a time. An arrow key scrolls the page by three notches, which on many pages
// is most of the selection's height; a second nudge before the stitch loop has read the page after the
// first would carry content past the selection unseen, and the stitcher could never join the frames
// again. Quick taps and a held key (which repeats far faster than the screen is read) are therefore
// held here and sent one by one, each once the page has settled after the one before.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "longcap/stitch_state.h"

namespace tovenix::longcap {

class NudgePacer {
 public:
  using Amount = std::pair<int, int>;  // wheel notches (dx, dy)

  // Nudges kept waiting at most; more are dropped, so a held key stops scrolling soon after it is let go.
  static constexpr std::size_t kMaxWaiting = 3;
  // Frames after which a nudge counts as settled even though the page never came to rest (it did not
  // move, it was at its end, or something in it keeps moving).
  static constexpr int kRoundsToSettle = 4;

  // A nudge asked for: true when it is to turn the wheel now (no other nudge is settling), and it is
  // then the one settling; false when it waits its turn or is dropped.
  bool ask(Amount amount);
  // Taken by a round of the stitch loop before it grabs: a frame grabbed before the latest nudge went
  // out says nothing about where that nudge left the page.
  std::uint64_t mark() const;
  // A frame grabbed under `mark` was stitched with `kind`. Once the settling nudge has moved the page
  // and the page is at rest again (or the stitch failed, or enough frames have passed), the next
  // waiting nudge is returned to be sent, and it is then the one settling.
  std::optional<Amount> after_frame(std::uint64_t mark, OutcomeKind kind);
  // Forgets the settling nudge and drops the waiting ones: the session ended, or a nudge failed.
  void clear();

 private:
  Amount start_next();  // under the lock; `waiting_` is not empty

  mutable std::mutex mutex_;
  std::uint64_t sent_ = 0;  // nudges sent so far: the mark of the latest
  bool settling_ = false;
  bool moved_ = false;
  int rounds_ = 0;
  std::deque<Amount> waiting_;
};

}  // namespace tovenix::longcap
