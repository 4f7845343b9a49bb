/*
 * Exercises the sweep that deletes the program's leftover clipboard files while sparing the one
 * the clipboard still refers to. A sweep lists the folder's regular files with a matching name,
 * reads the clipboard if there are any, and then removes all but the clipboard's first file. The
 * tests run it on a scratch folder and a fake clipboard, then compare the files left and the
 * single log line. When the clipboard cannot be read, nothing may be deleted.
 */
#include "core/clip_sweep.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/app_fixture.h"

namespace tovenix::core {
namespace {

namespace fs = std::filesystem;
using testing::AppFixture;

// Two shapes pass. The first has a date, a blank and a time, with an optional counter of at least
// three digits: -001 and -12345 pass, -01 does not. The second has exactly two runs of digits. The
// name decides what may be deleted, so a near miss such as .jpeg or .PNG has to be refused.
TEST(ClipFileName, AcceptsOnlyTheOutputAndCounterShapes) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"tovenix+24-05-17 09-30-00.png", true},
      {"tovenix+24-05-17 09-30-00-001.jpg", true},
      {"tovenix+24-05-17 09-30-00-12345.webp", true},
      {"tovenix+24-05-17 09-30-00.gif", true},
      {"tovenix+24-05-17 09-30-00.mp4", true},
      {"tovenix+24-05-17 09-30-00.webm", true},
      {"Tovenix-1-2.png", true},
      {"Tovenix-20240517-093000.gif", true},
      {"tovenix+24-05-17 09-30-00-01.png", false},    // counter of two digits
      {"tovenix+24-05-17 09-30-00-0a1.png", false},   // counter not all digits
      {"tovenix+24-05-17 09-30-00-.png", false},
      {"tovenix+24-05-17_09-30-00.png", false},       // no blank
      {"tovenix+24-05-17 09:30:00.png", false},
      {"tovenix+24-05-1 09-30-00.png", false},
      {"tovenix+24-05-17 09-30-00.jpeg", false},
      {"tovenix+24-05-17 09-30-00.PNG", false},
      {"tovenix+24-05-17 09-30-00", false},           // no extension
      {"tovenix+24-05-17 09-30-00.png.txt", false},
      {"Tovenix+24-05-17 09-30-00.png", false},       // the prefixes are case-sensitive
      {"tovenix-1-2.png", false},
      {"Tovenix-1-2-3.png", false},
      {"Tovenix-12.png", false},
      {"Tovenix--2.png", false},
      {"Tovenix-1-.png", false},
      {"Tovenix-.png", false},
      {".png", false},
      {"notes.txt", false},
      {"Tovenix-1-2\xff.png", false},                 // not valid UTF-8
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(is_clip_file_name(name), expected) << name;
}

class ClipSweepTest : public AppFixture {
 protected:
  // The base fixture has already pointed the desktop at the scratch folder, so this path lies
  // inside it.
  ClipSweepTest() {
    folder_ = *desktop_.folders->private_temp() / "tovenix-clipboard";
    fs::create_directories(folder_);
  }
  fs::path file(const std::string& name) {
    std::ofstream(folder_ / name) << "x";
    return folder_ / name;
  }
  std::vector<std::string> left() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::ranges::sort(names);
    return names;
  }
  void sweep() {
    // The pause is passed in as a function. Recording it instead of sleeping keeps the busy
    // clipboard test fast and lets it count the waits.
    sweep_clip_files(folder_, *desktop_.clipboard, [this](std::chrono::milliseconds pause) { pauses_.push_back(pause); });
  }

  fs::path folder_;
  std::vector<std::chrono::milliseconds> pauses_;
};

// Six files: A output name, B with counter 001, C counter name, D two-digit counter, E text file,
// F counter name with three runs.
constexpr const char* kA = "tovenix+24-05-17 09-30-00.png";
constexpr const char* kB = "tovenix+24-05-17 09-30-00-001.png";
constexpr const char* kC = "Tovenix-17-42.gif";
constexpr const char* kD = "tovenix+24-05-17 09-30-00-01.png";
constexpr const char* kE = "notes.txt";
constexpr const char* kF = "Tovenix-1-2-3.gif";

TEST_F(ClipSweepTest, TheClipboardsFirstFileIsKeptAndOtherClipFilesGo) {
  for (const char* name : {kA, kB, kC, kD, kE, kF}) file(name);
  // Only A, B and C have an accepted name. D, E and F are never candidates, whatever the clipboard
  // holds.
  EXPECT_EQ(list_clip_files(folder_).size(), 3u);
  // B comes first and is kept. A is on the clipboard as well but goes, together with C, which
  // gives the 2 removed in the log.
  desktop_.clipboard->put_from_other_program({.files = {folder_ / kB, folder_ / kA}});
  sweep();
  std::vector<std::string> expected = {kB, kD, kE, kF};
  std::ranges::sort(expected);
  EXPECT_EQ(left(), expected);
  EXPECT_EQ(log(), std::vector<std::string>{R"({"event":"clip-sweep","removed":2,"kept":true})"});
}

TEST_F(ClipSweepTest, TheKeptFileIsRecognisedThroughAnotherSpellingOfItsPath) {
  file(kA);
  file(kB);
  // The clipboard's path differs from the folder's both by the link and by the extra dot.
  // Comparing the paths as plain text would delete a file that is still in use.
  fs::create_directory_symlink(folder_, temp_.path() / "alias");
  desktop_.clipboard->put_from_other_program({.files = {temp_.path() / "alias" / "." / kA}});
  sweep();
  EXPECT_EQ(left(), std::vector<std::string>{kA});
  EXPECT_EQ(log(), std::vector<std::string>{R"({"event":"clip-sweep","removed":1,"kept":true})"});
}

TEST_F(ClipSweepTest, ABusyClipboardDeletesNothing) {
  file(kA);
  desktop_.clipboard->hold();
  sweep();
  // There are 20 attempts with a pause between each two, hence 19 pauses and none after the last
  // attempt.
  EXPECT_EQ(desktop_.clipboard->read_attempts(), 20u);
  EXPECT_EQ(pauses_.size(), 19u);
  EXPECT_EQ(pauses_.front(), std::chrono::milliseconds(10));
  EXPECT_EQ(left(), std::vector<std::string>{kA});
  EXPECT_EQ(log(), std::vector<std::string>{
                       R"({"event":"clip-sweep","skipped":"The clipboard is busy right now, try copying again."})"});
}

// The clipboard can be read but holds only text, so there is no file to spare. This differs from a
// busy clipboard, where it is unknown what must be kept.
TEST_F(ClipSweepTest, WithoutAFileListEveryClipFileGoes) {
  file(kC);
  desktop_.clipboard->put_from_other_program({.text = std::string("hello")});
  sweep();
  EXPECT_TRUE(left().empty());
  EXPECT_EQ(log(), std::vector<std::string>{R"({"event":"clip-sweep","removed":1,"kept":false})"});
}

TEST_F(ClipSweepTest, AnEmptyOrMissingFolderWritesNothing) {
  file(kE);
  sweep();
  fs::remove_all(folder_);
  sweep();
  // With no clip file to delete, the sweep stops before it asks for the clipboard at all, both for
  // a folder with only other files and for a missing one.
  EXPECT_EQ(desktop_.clipboard->read_attempts(), 0u);
  EXPECT_TRUE(log().empty());
}

TEST_F(ClipSweepTest, AKeptFileOutsideTheFolderCountsWhenItIsAClipFile) {
  const fs::path outside = temp_.path() / "Tovenix-5-6.png";
  std::ofstream(outside) << "x";
  desktop_.clipboard->put_from_other_program({.files = {outside}});
  file(kA);
  sweep();
  EXPECT_TRUE(left().empty());
  EXPECT_TRUE(fs::exists(outside));
  // The kept field says that the clipboard's first file is a clip file, not that a file in this
  // folder was spared: the folder ends up empty and the field is still true.
  EXPECT_EQ(log(), std::vector<std::string>{R"({"event":"clip-sweep","removed":1,"kept":true})"});
}

// A name planted as a link never makes the sweep delete what it points to, and a folder that is itself a
// link is not swept at all.
TEST_F(ClipSweepTest, LinksAreNeverFollowed) {
  const fs::path victim_dir = temp_.path() / "victim";
  fs::create_directories(victim_dir);
  std::ofstream(victim_dir / kA) << "precious";
  // The link has an accepted name, so only a look at the file's type can rule it out.
  fs::create_symlink(victim_dir / kA, folder_ / kB);
  EXPECT_FALSE(is_clip_file(folder_ / kB));
  sweep();
  EXPECT_TRUE(fs::exists(victim_dir / kA));
  EXPECT_TRUE(fs::is_symlink(folder_ / kB));

  // Removing the folder deletes the link in it and not the file it points to.
  fs::remove_all(folder_);
  // The target holds a real file with an accepted name, so the list would not be empty if the
  // folder link were followed.
  fs::create_directory_symlink(victim_dir, folder_);
  EXPECT_TRUE(list_clip_files(folder_).empty());
  sweep();
  EXPECT_TRUE(fs::exists(victim_dir / kA));
  EXPECT_TRUE(log().empty());
}

TEST_F(ClipSweepTest, TheProgramsOwnFolderIsInThePrivateTemporaryFolder) {
  file(kA);
  // This overload finds the folder by itself, and the file made above is gone only if it looks
  // where the fixture put it.
  sweep_clip_files(app_);
  EXPECT_TRUE(left().empty());
  // From here on the private folder cannot be had. The sweep gives up quietly, and the log keeps
  // just the line from the first run.
  desktop_.folders->paths.private_temp_error = "refusing the private folder: it belongs to another user";
  sweep_clip_files(app_);
  EXPECT_EQ(log().size(), 1u);
}

}  // namespace
}  // namespace tovenix::core
