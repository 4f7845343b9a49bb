/*
 * Pins down how a capture's file name is built from a time stamp, a counter and an extension, and
 * how a free name is found in a folder. find_free_save_path only proposes a name, while
 * pick_unique_capture_path claims one by creating an empty file, or keeps a path whose name does
 * not look proposed. Most tests run in a temporary folder of their own and fill it with one-byte
 * files to make names count as taken.
 */
#include "picture/output_naming.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_env.h"

namespace tovenix::picture {
namespace {

namespace fs = std::filesystem;
using tovenix::testing::TempDir;

// The same moment as 1797130025 seconds after the epoch: 20800 whole days reach 13 December 2026,
// and the remaining 10025 seconds are 02:47:05.
constexpr LocalStamp kStamp{2026, 12, 13, 2, 47, 5};

// The temporary stream closes at the end of the statement, so the file is complete before the next
// line looks for it.
void touch(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(OutputNaming, NamesCarryTheStampTheCounterAndTheNormalisedExtension) {
  // Counters 0 and 1 add no suffix. From 2 on the counter is padded to three digits and simply
  // grows wider at 1000. An empty extension still leaves the dot, and the year shows its last two
  // digits, so 2000 becomes 00.
  struct Case {
    LocalStamp stamp;
    const char* extension;
    std::uint32_t counter;
    const char* name;
  } cases[] = {
      {kStamp, "png", 1, "tovenix+26-12-13 02-47-05.png"},
      {kStamp, "png", 0, "tovenix+26-12-13 02-47-05.png"},
      {kStamp, "png", 2, "tovenix+26-12-13 02-47-05-002.png"},
      {kStamp, "png", 999, "tovenix+26-12-13 02-47-05-999.png"},
      {kStamp, "png", 1000, "tovenix+26-12-13 02-47-05-1000.png"},
      {{2031, 1, 2, 3, 4, 5}, ".JPG", 12, "tovenix+31-01-02 03-04-05-012.jpg"},
      {{2000, 10, 31, 23, 59, 59}, "..WebM", 1, "tovenix+00-10-31 23-59-59.webm"},
      {kStamp, "", 1, "tovenix+26-12-13 02-47-05."},
  };
  for (const Case& c : cases) EXPECT_EQ(make_capture_file_name(c.stamp, c.extension, c.counter), c.name);
  EXPECT_EQ(normalise_extension("PnG"), "png");
  EXPECT_EQ(normalise_extension("...Ä.X"), "Ä.x");  // only ASCII letters change case
}

TEST(OutputNaming, UtcFallbackCountsWholeDaysFromTheEpoch) {
  EXPECT_EQ(utc_stamp(0), (LocalStamp{1970, 1, 1, 0, 0, 0}));
  EXPECT_EQ(utc_stamp(-5), (LocalStamp{1970, 1, 1, 0, 0, 0}));
  // Day 11016, which is 59 days after 1 January 2000.
  EXPECT_EQ(utc_stamp(951782400), (LocalStamp{2000, 2, 29, 0, 0, 0}));  // a leap day
  EXPECT_EQ(utc_stamp(1797130025), (LocalStamp{2026, 12, 13, 2, 47, 5}));
  EXPECT_TRUE(is_valid_stamp(get_local_now()));
  // Second 60 is refused, so a leap second does not count as a valid stamp.
  EXPECT_FALSE(is_valid_stamp(LocalStamp{2026, 6, 30, 23, 59, 60}));
  EXPECT_FALSE(is_valid_stamp(LocalStamp{0, 6, 30, 23, 59, 59}));
  EXPECT_FALSE(is_valid_stamp(LocalStamp{2026, 13, 1, 0, 0, 0}));
}

TEST(OutputNaming, TheProposedNameTakesTheFirstFreeCounter) {
  TempDir dir;
  EXPECT_EQ(find_free_save_path(dir.path(), kStamp, "png"), "tovenix+26-12-13 02-47-05.png");
  touch(dir.path() / "tovenix+26-12-13 02-47-05.png");
  touch(dir.path() / "tovenix+26-12-13 02-47-05-003.png");
  // The plain name and 003 are taken, so the search fills the gap at 002 instead of continuing
  // after the highest counter. Once the link takes 002 as well, the next answer is 004.
  EXPECT_EQ(find_free_save_path(dir.path(), kStamp, "png"), "tovenix+26-12-13 02-47-05-002.png");
  // A dangling link takes the name as much as a file does.
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "tovenix+26-12-13 02-47-05-002.png");
  EXPECT_EQ(find_free_save_path(dir.path(), kStamp, "png"), "tovenix+26-12-13 02-47-05-004.png");
  // Another extension is another name.
  EXPECT_EQ(find_free_save_path(dir.path(), kStamp, "jpg"), "tovenix+26-12-13 02-47-05.jpg");
}

TEST(OutputNaming, AllCheckedCountersTakenGivesCounter1000Unchecked) {
  TempDir dir;
  // Runs up to and including 1000, so the proposal below names a file that already exists.
  for (std::uint32_t counter = 1; counter <= 1000; ++counter) {
    touch(dir.path() / make_capture_file_name(kStamp, "png", counter));
  }
  EXPECT_EQ(find_free_save_path(dir.path(), kStamp, "png"), "tovenix+26-12-13 02-47-05-1000.png");
  // Even that one exists, so every reservation attempt meets a taken name.
  auto pick = pick_unique_capture_path(dir.path() / "tovenix+26-12-13 02-47-05.png", kStamp, "png");
  // The message says that too many names collided within one second and that this save was not
  // written.
  ASSERT_FALSE(pick);
  EXPECT_EQ(pick.error(), "同一秒里重名太多次，这一次没有写成。");
}

TEST(OutputNaming, TypedNamesAreKeptAndProposedNamesAreReservedAfresh) {
  TempDir dir;
  const fs::path folder = dir.path();
  // True where the file name is the one built for kStamp, with or without a dash and at least
  // three digits. 0042 qualifies, although the name builder itself would write 042.
  struct Case {
    const char* file;
    bool reserved;
  } cases[] = {
      {"tovenix+26-12-13 02-47-05.png", true},
      {"tovenix+26-12-13 02-47-05-002.png", true},
      {"tovenix+26-12-13 02-47-05-0042.png", true},
      {"tovenix+26-12-13 02-47-05.PNG", false},      // extension changed to upper case
      {"tovenix+26-12-13 02-47-05-02.png", false},   // counter shorter than three digits
      {"tovenix+26-12-13 02-47-05-0a2.png", false},  // not digits
      {"tovenix+26-12-13 02-47-05 copy.png", false},
      {"tovenix+26-12-13 02-47-06.png", false},  // another second
      {"holiday.png", false},
      {"tovenix+26-12-13 02-47-05", false},  // no extension
      {"tovenix+26-12-13 02-47-05.png.txt", false},
  };
  for (const Case& c : cases) {
    auto pick = pick_unique_capture_path(folder / c.file, kStamp, "png");
    ASSERT_TRUE(pick) << c.file;
    EXPECT_EQ(pick->kind == UniquePick::Kind::Reserved, c.reserved) << c.file;
    if (!c.reserved) {
      EXPECT_EQ(pick->path, folder / c.file);
    }
    // A reservation leaves a real file behind; without this, later cases would find names already
    // taken.
    if (c.reserved) fs::remove(pick->path);
  }
  // A name that is not valid UTF-8 is the user's own.
  const std::string invalid = std::string("tovenix+26-12-13 02-47-05\xff") + ".png";
  EXPECT_EQ(pick_unique_capture_path(folder / invalid, kStamp, "png")->kind, UniquePick::Kind::Keep);
}

TEST(OutputNaming, ThreeSavesInOneSecondGetThreeNames) {
  TempDir dir;
  // Proposed once and reused for all three saves, so the different names can only come from the
  // reservations themselves.
  const fs::path proposed = dir.path() / find_free_save_path(dir.path(), kStamp, "png");
  std::vector<fs::path> picked;
  for (int save = 0; save < 3; ++save) {
    auto pick = pick_unique_capture_path(proposed, kStamp, "png");
    ASSERT_TRUE(pick);
    ASSERT_EQ(pick->kind, UniquePick::Kind::Reserved);
    // The empty file is what holds the name: the next pick finds it taken and moves on to the
    // following counter.
    EXPECT_TRUE(fs::is_regular_file(pick->path));
    EXPECT_EQ(fs::file_size(pick->path), 0u);
    picked.push_back(pick->path);
  }
  EXPECT_EQ(picked[0].filename(), "tovenix+26-12-13 02-47-05.png");
  EXPECT_EQ(picked[1].filename(), "tovenix+26-12-13 02-47-05-002.png");
  EXPECT_EQ(picked[2].filename(), "tovenix+26-12-13 02-47-05-003.png");
}

TEST(OutputNaming, AReservationThatCannotBeCreatedReportsTheSystemText) {
  TempDir dir;
  // A regular file in the place of a folder makes creation fail whatever rights the user running
  // the test has.
  touch(dir.path() / "plain-file");
  auto pick = pick_unique_capture_path(dir.path() / "plain-file" / "tovenix+26-12-13 02-47-05.png", kStamp, "png");
  ASSERT_FALSE(pick);
  EXPECT_EQ(pick.error(), "Not a directory (os error 20)");
}

}  // namespace
}  // namespace tovenix::picture
