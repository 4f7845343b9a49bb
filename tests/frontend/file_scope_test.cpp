// The file protocol's scope "$TEMP/tovenix-record/*", matched on canonical paths.

#include "frontend/file_scope.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/test_env.h"

namespace tovenix::frontend {
namespace {

namespace fs = std::filesystem;

// Lays out three levels to tell apart: the record folder, the temporary folder around it, and a
// folder outside both. The scope gets its temporary folder from a callback, so tests can move or
// fail it.
class FileScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = dir_.path() / "private";
    record_ = temp_ / "tovenix-record";
    fs::create_directories(record_);
    // The range test counts on exactly 1000 bytes.
    write(record_ / "tovenix-recording.mp4", std::string(1000, 'v'));
    write(temp_ / "loose.mp4", "loose");
    write(dir_.path() / "outside.txt", "outside");
  }

  // The stream is a temporary that closes at the end of the statement, so the file is complete on
  // return.
  static void write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

  int status(const fs::path& path) const { return status(path.string()); }
  // Takes the raw text, for requests that are no proper path; a refusal's error is already the
  // HTTP status.
  int status(const std::string& path) const {
    auto resolved = scope_.resolve(path);
    return resolved ? 200 : resolved.error();
  }

  testing::TempDir dir_;
  fs::path temp_;
  fs::path record_;
  std::optional<std::string> temp_error_;
  // The callback reads temp_ and temp_error_ when it is called. temp_ is filled only in SetUp,
  // after this member is built, so the folder has to be asked for later than construction.
  FileScope scope_{"$TEMP/tovenix-record/*", [this]() -> Result<fs::path> {
                     if (temp_error_) return fail(*temp_error_);
                     return temp_;
                   }};
};

TEST_F(FileScopeTest, AdmitsRegularFilesDirectlyInTheRecordFolder) {
  const auto resolved = scope_.resolve((record_ / "tovenix-recording.mp4").string());
  ASSERT_TRUE(resolved);
  EXPECT_EQ(*resolved, fs::canonical(record_ / "tovenix-recording.mp4"));
  EXPECT_EQ(status(temp_ / "loose.mp4"), 403) << "a file lying directly in the temporary folder";
  EXPECT_EQ(status(dir_.path() / "outside.txt"), 403);
  EXPECT_EQ(status(record_ / "missing.mp4"), 404);
  // Outside the scope a missing file gets the same 403 as an existing one; only inside the record
  // folder does 404 tell that a file is absent.
  EXPECT_EQ(status(dir_.path() / "missing.mp4"), 403);
}

TEST_F(FileScopeTest, RefusesEscapesAndOddRequests) {
  fs::create_directories(record_ / "sub");
  write(record_ / "sub" / "deep.mp4", "deep");
  EXPECT_EQ(status(record_ / "sub" / "deep.mp4"), 403) << "* does not cross /";
  EXPECT_EQ(status(record_ / "sub"), 403) << "a folder is no regular file";
  EXPECT_EQ(status(record_ / ".." / "loose.mp4"), 403);
  // This path leads back to an admitted file, yet the ".." alone refuses it.
  EXPECT_EQ(status(record_ / ".." / "tovenix-record" / "tovenix-recording.mp4"), 403) << "no .. at all";
  EXPECT_EQ(status(std::string("tovenix-record/tovenix-recording.mp4")), 403) << "relative";
  EXPECT_EQ(status(std::string("")), 403);
  // The explicit length keeps the zero byte and the "b" after it; a plain literal would end at
  // "/a".
  EXPECT_EQ(status(record_.string() + std::string("/a\0b", 4)), 403);
  // Set after earlier requests have succeeded in reaching the folder, so the failure shows only if
  // the callback is asked again.
  temp_error_ = "refused";
  EXPECT_EQ(status(record_ / "tovenix-recording.mp4"), 403) << "no temporary folder";
}

// A link is judged by the file it leads to, not by where it lies: both links sit in the record
// folder, but only alias.mp4 ends there.
TEST_F(FileScopeTest, FollowsLinksOnlyToFilesInScope) {
  fs::create_symlink(dir_.path() / "outside.txt", record_ / "escape.mp4");
  fs::create_symlink(record_ / "tovenix-recording.mp4", record_ / "alias.mp4");
  EXPECT_EQ(status(record_ / "escape.mp4"), 403);
  EXPECT_EQ(status(record_ / "alias.mp4"), 200);
  ASSERT_EQ(mkfifo((record_ / "pipe.mp4").c_str(), 0600), 0);
  EXPECT_EQ(status(record_ / "pipe.mp4"), 403) << "a pipe is no regular file";
}

// The canonical path of clip.mp4 lies in "elsewhere", outside the temporary folder, although the
// requested path looks right.
TEST_F(FileScopeTest, ARecordFolderThatIsALinkIsRefused) {
  fs::remove_all(record_);
  fs::create_directories(dir_.path() / "elsewhere");
  write(dir_.path() / "elsewhere" / "clip.mp4", "clip");
  fs::create_directory_symlink(dir_.path() / "elsewhere", record_);
  EXPECT_EQ(status(record_ / "clip.mp4"), 403);
}

TEST_F(FileScopeTest, PlansWholeFilesRangesAndRefusals) {
  const std::string file = (record_ / "tovenix-recording.mp4").string();
  platform::FilePlan plan = scope_.plan(file, std::nullopt);
  EXPECT_EQ(plan.status, 200);
  EXPECT_EQ(plan.length, 1000u);
  EXPECT_EQ(plan.file_size, 1000u);
  EXPECT_EQ(plan.content_type, "video/mp4");

  // Both ends of a range are included: 199 - 100 + 1 = 100 bytes.
  plan = scope_.plan(file, "bytes=100-199");
  EXPECT_EQ(plan.status, 206);
  EXPECT_EQ(plan.offset, 100u);
  EXPECT_EQ(plan.length, 100u);

  plan = scope_.plan(file, "bytes=1000-");
  EXPECT_EQ(plan.status, 416);
  // A 416 still carries the file's size, which HTTP lets the answer report in Content-Range.
  EXPECT_EQ(plan.file_size, 1000u);

  // The scope is decided before the range: a satisfiable range on a file out of scope is still
  // 403.
  EXPECT_EQ(scope_.plan((temp_ / "loose.mp4").string(), "bytes=0-1").status, 403);
}

// The callback succeeds and "/tmp/x" would fit the pattern, so the refusal comes from the pattern
// itself.
TEST(FileScope, OtherPatternsAdmitNothing) {
  testing::TempDir dir;
  FileScope scope("/tmp/*", [&] { return Result<std::filesystem::path>(dir.path()); });
  EXPECT_EQ(scope.resolve("/tmp/x").error(), 403);
}

TEST(FileContentType, ByExtension) {
  EXPECT_EQ(file_content_type("a/b.mp4"), "video/mp4");
  EXPECT_EQ(file_content_type("a/b.WEBM"), "video/webm");
  EXPECT_EQ(file_content_type("a/b.gif"), "image/gif");
  EXPECT_EQ(file_content_type("a/b"), "application/octet-stream");
}

}  // namespace
}  // namespace tovenix::frontend
