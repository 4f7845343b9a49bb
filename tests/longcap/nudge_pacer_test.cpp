// Page nudges paced by the stitch loop: one goes out at a time, the next once the page has moved and
// come to rest, and a held key cannot pile up more than a few.

#include <gtest/gtest.h>

#include "longcap/nudge_pacer.h"

namespace tovenix::longcap {
namespace {

using Kind = OutcomeKind;
const NudgePacer::Amount kDown{0, -3};
const NudgePacer::Amount kUp{0, 3};

TEST(NudgePacer, TheNextNudgeWaitsUntilThePageHasMovedAndCameToRest) {
  NudgePacer pacer;
  EXPECT_TRUE(pacer.ask(kDown));
  EXPECT_FALSE(pacer.ask(kUp));
  std::uint64_t mark = pacer.mark();
  // The first frame may show the page before it took the wheel; a move, then rest, settles it.
  EXPECT_EQ(pacer.after_frame(mark, Kind::Unchanged), std::nullopt);
  EXPECT_EQ(pacer.after_frame(mark, Kind::Appended), std::nullopt);
  EXPECT_EQ(pacer.after_frame(mark, Kind::Unchanged), kUp);
  // A frame grabbed before the nudge just sent says nothing about it.
  EXPECT_EQ(pacer.after_frame(mark, Kind::Appended), std::nullopt);
  mark = pacer.mark();
  EXPECT_EQ(pacer.after_frame(mark, Kind::Prepended), std::nullopt);
  EXPECT_EQ(pacer.after_frame(mark, Kind::Unchanged), std::nullopt);  // nothing waits
  EXPECT_TRUE(pacer.ask(kDown));  // so the next goes at once
}

TEST(NudgePacer, ANudgeCountsAsSettledWhenWaitingCannotHelp) {
  struct Case {
    const char* what;
    std::vector<OutcomeKind> frames;  // the last one settles, none before it
  };
  const std::vector<Case> cases = {
      {"the stitch failed", {Kind::Unchanged, Kind::NoMatch}},
      {"the picture is at its limit", {Kind::Limit}},
      {"the page never moved (at its end)", {Kind::Unchanged, Kind::Unchanged, Kind::Unchanged, Kind::Unchanged}},
      {"the page never came to rest", {Kind::Appended, Kind::Appended, Kind::Appended, Kind::Appended}},
  };
  for (const Case& c : cases) {
    NudgePacer pacer;
    ASSERT_TRUE(pacer.ask(kDown));
    ASSERT_FALSE(pacer.ask(kUp));
    const std::uint64_t mark = pacer.mark();
    for (std::size_t i = 0; i + 1 < c.frames.size(); ++i) EXPECT_EQ(pacer.after_frame(mark, c.frames[i]), std::nullopt) << c.what;
    EXPECT_EQ(pacer.after_frame(mark, c.frames.back()), kUp) << c.what;
  }
}

// A held key repeats many times a second: only a few nudges wait, so the page stops soon after the key
// is let go; clearing (the session ended, a nudge failed) drops them all.
TEST(NudgePacer, AHeldKeyKeepsOnlyAFewWaitingAndClearingDropsThem) {
  NudgePacer pacer;
  ASSERT_TRUE(pacer.ask(kDown));
  for (int repeat = 0; repeat < 30; ++repeat) EXPECT_FALSE(pacer.ask(kDown));
  int sent = 0;
  while (true) {
    const std::uint64_t mark = pacer.mark();
    (void)pacer.after_frame(mark, Kind::Appended);
    if (!pacer.after_frame(mark, Kind::Unchanged)) break;
    ++sent;
  }
  EXPECT_EQ(sent, static_cast<int>(NudgePacer::kMaxWaiting));

  ASSERT_TRUE(pacer.ask(kDown));
  ASSERT_FALSE(pacer.ask(kDown));
  const std::uint64_t before = pacer.mark();
  pacer.clear();
  EXPECT_EQ(pacer.after_frame(before, Kind::Limit), std::nullopt);
  EXPECT_EQ(pacer.after_frame(pacer.mark(), Kind::Limit), std::nullopt);
  EXPECT_TRUE(pacer.ask(kUp));
}

}  // namespace
}  // namespace tovenix::longcap
