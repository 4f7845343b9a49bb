#include "longcap/nudge_pacer.h"

namespace tovenix::longcap {

bool NudgePacer::ask(Amount amount) {
  std::lock_guard lock(mutex_);
  if (!settling_) {
    waiting_.push_back(amount);
    start_next();
    return true;
  }
  if (waiting_.size() < kMaxWaiting) waiting_.push_back(amount);
  return false;
}

std::uint64_t NudgePacer::mark() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

std::optional<NudgePacer::Amount> NudgePacer::after_frame(std::uint64_t mark, OutcomeKind kind) {
  std::lock_guard lock(mutex_);
  if (!settling_ || mark != sent_) return std::nullopt;
  ++rounds_;
  if (kind == OutcomeKind::Appended || kind == OutcomeKind::Prepended) moved_ = true;
  // A frame grabbed at once may show the page before it took the wheel: at rest only after a move.
  const bool at_rest = moved_ && kind == OutcomeKind::Unchanged;
  const bool given_up = kind == OutcomeKind::NoMatch || kind == OutcomeKind::Limit || rounds_ >= kRoundsToSettle;
  if (!at_rest && !given_up) return std::nullopt;
  settling_ = false;
  if (waiting_.empty()) return std::nullopt;
  return start_next();
}

void NudgePacer::clear() {
  std::lock_guard lock(mutex_);
  settling_ = false;
  waiting_.clear();
  ++sent_;  // frames already under way belong to nothing now
}

NudgePacer::Amount NudgePacer::start_next() {
  const Amount next = waiting_.front();
  waiting_.pop_front();
  ++sent_;
  settling_ = true;
  moved_ = false;
  rounds_ = 0;
  return next;
}

}  // namespace tovenix::longcap
