/*
 * Exercises saving through a temporary file that is reserved beside the target, filled by the
 * caller, then handed over to write_file_synced to take the target's place. The reservation owns
 * its file: dropping it uncommitted removes the file, and a failed save removes it too. The tests
 * therefore count the folder's entries afterwards, besides checking the target's content and the
 * system's error text.
 */
#include "picture/synced_write.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/file_io.h"
#include "support/test_env.h"

namespace tovenix::picture {
namespace {

namespace fs = std::filesystem;
using tovenix::testing::TempDir;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// Names starting with a dot are counted too, so a leftover temporary file shows up here.
std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(TempSibling, NamesCarryTheProcessTheSequenceAndTheTargetsExtension) {
  // Only the part after the last dot is carried over, with its case unchanged. A leading dot
  // starts a hidden name, not an extension, and an extension that is not valid Unicode is dropped.
  struct Case {
    std::string target;
    std::string name;
  } cases[] = {
      {"capture.png", ".tovenix-tmp-42-7.png"},
      {"archive.tar.gz", ".tovenix-tmp-42-7.gz"},
      {".hidden", ".tovenix-tmp-42-7"},
      {"..", ".tovenix-tmp-42-7"},
      {"no-extension", ".tovenix-tmp-42-7"},
      {"video.Mp4", ".tovenix-tmp-42-7.Mp4"},
      {std::string("bad.\xff\xfe"), ".tovenix-tmp-42-7"},  // not valid Unicode
  };
  for (const Case& c : cases) EXPECT_EQ(temp_sibling_name(c.target, 42, 7), c.name) << c.target;

  // The whole name stays within 240 bytes, cut between characters ("é" is two bytes).
  const std::string base = ".tovenix-tmp-42-7";
  // 400 bytes of extension. The 17-byte base and its dot leave 222 of the 240 bytes, which is 111
  // whole characters; an odd remainder would mean that one was cut in half.
  std::string long_extension;
  for (int i = 0; i < 200; ++i) long_extension += "é";
  const std::string name = temp_sibling_name("x." + long_extension, 42, 7);
  EXPECT_LE(name.size(), 240u);
  EXPECT_GE(name.size(), 239u);
  EXPECT_EQ(name.substr(0, base.size() + 1), base + ".");
  EXPECT_EQ((name.size() - base.size() - 1) % 2, 0u);
}

TEST(TempSibling, IsCreatedEmptyBesideTheTargetAndRemovedUnlessCommitted) {
  TempDir dir;
  const fs::path target = dir.path() / "shot.png";
  // Declared outside the block so that the path can still be checked once the reservations are
  // gone.
  fs::path temp;
  {
    auto sibling = make_temp_sibling_path(target);
    ASSERT_TRUE(sibling) << sibling.error();
    temp = sibling->temp_path();
    EXPECT_EQ(temp.parent_path(), dir.path());
    EXPECT_TRUE(temp.filename().string().starts_with(".tovenix-tmp-" + std::to_string(current_process_id()) + "-"));
    EXPECT_EQ(temp.extension(), ".png");
    EXPECT_EQ(fs::file_size(temp), 0u);
    // Two reservations never share a name.
    auto second = make_temp_sibling_path(target);
    ASSERT_TRUE(second);
    EXPECT_NE(second->temp_path(), temp);
  }
  EXPECT_FALSE(fs::exists(temp));
  // Covers the second reservation as well, whose path was not kept.
  EXPECT_EQ(entries(dir.path()), 0u);
}

TEST(SyncedWrite, ReplacesTheTargetAndLeavesNoTemporaryFile) {
  TempDir dir;
  const fs::path target = dir.path() / "shot.png";
  write(target, "old picture");
  auto sibling = make_temp_sibling_path(target);
  ASSERT_TRUE(sibling);
  write(sibling->temp_path(), "new picture");
  auto saved = write_file_synced(std::move(*sibling));
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, target);
  EXPECT_EQ(read(target), "new picture");
  // Counted while the moved-from sibling is still in scope, so the cleanup cannot be owed to the
  // end of the test.
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(SyncedWrite, AFailedMoveKeepsTheOldTargetAndRemovesTheTemporaryFile) {
  TempDir dir;
  // A folder that holds a file cannot be replaced by a file.
  const fs::path target = dir.path() / "taken";
  fs::create_directory(target);
  write(target / "inside", "kept");
  auto sibling = make_temp_sibling_path(target);
  ASSERT_TRUE(sibling);
  write(sibling->temp_path(), "new");
  auto saved = write_file_synced(std::move(*sibling));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Is a directory (os error 21)");
  EXPECT_EQ(read(target / "inside"), "kept");
  // The one entry is the folder itself, so the temporary file is gone although its move failed.
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(SyncedWrite, AMissingTemporaryFileIsNotRecreated) {
  TempDir dir;
  auto sibling = make_temp_sibling_path(dir.path() / "shot.png");
  ASSERT_TRUE(sibling);
  fs::remove(sibling->temp_path());
  auto saved = write_file_synced(std::move(*sibling));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "No such file or directory (os error 2)");
  // Neither the temporary file nor the target may appear, as an empty shot.png would pass for a
  // saved picture.
  EXPECT_EQ(entries(dir.path()), 0u);
}

TEST(SyncedWrite, ATargetWithoutAFolderIsReservedInTheCurrentFolder) {
  TempDir dir;
  // The current folder belongs to the whole process, so it is put back for whatever runs next.
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  {
    auto sibling = make_temp_sibling_path("plain.txt");
    ASSERT_TRUE(sibling);
    EXPECT_EQ(sibling->temp_path().parent_path(), ".");
    write(sibling->temp_path(), "text");
    EXPECT_TRUE(write_file_synced(std::move(*sibling)));
  }
  fs::current_path(before);
  // Reads by full path, which shows that the bare name landed in the folder that was current
  // during the save.
  EXPECT_EQ(read(dir.path() / "plain.txt"), "text");
}

}  // namespace
}  // namespace tovenix::picture
