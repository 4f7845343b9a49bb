/*
 * Exercises what a lock does after its holder fails: one built with a name refuses further
 * locking, while a default-built one hands out the value as the holder left it.
 */
#include "base/lock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovenix {
namespace {

// The guard is destroyed by the unwinding panic after the push, so the caller gets back a poisoned
// lock whose vector holds {1}.
void panic_while_holding(Locked<std::vector<int>>& locked) {
  try {
    auto guard = locked.lock();
    guard->push_back(1);
    panic("boom");
  } catch (const Panic&) {
  }
}

TEST(Locked, StrictLockPanicsWithItsTextAfterAHolderPanicked) {
  Locked<std::vector<int>> pins{"pins", {}};
  panic_while_holding(pins);
  try {
    pins.lock();
    FAIL() << "a poisoned strict lock was taken";
  } catch (const Panic& p) {
    // A result of 0 from rfind with start 0 means the text begins with the lock's name.
    EXPECT_EQ(std::string(p.what()).rfind("pins", 0), 0u) << p.what();
  }
}

TEST(Locked, LenientLockCarriesOnWithTheValueAsLeft) {
  Locked<std::vector<int>> prefs;
  panic_while_holding(prefs);
  EXPECT_EQ(prefs.get(), std::vector<int>{1});
  prefs.set({2});
  EXPECT_EQ(prefs.get(), std::vector<int>{2});
}

// The guard is both made and released while runtime_error is in flight, so merely asking whether
// an exception is active would wrongly poison the lock.
TEST(Locked, AGuardReleasedNormallyInsideAnUnwindDoesNotPoison) {
  Locked<int> value{"value", 0};
  struct Unwinder {
    Locked<int>& value;
    // Taking and releasing the lock while another exception unwinds is not a panic of this holder.
    ~Unwinder() { *value.lock() = 7; }
  };
  try {
    Unwinder u{value};
    throw std::runtime_error("elsewhere");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(value.get(), 7);
}

}  // namespace
}  // namespace tovenix
