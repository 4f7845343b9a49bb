/*
 * Prepares the place where a running recording is written, measures the room there, and rescues a
 * file left behind by an earlier run. The two path functions build the same path, but only the
 * first makes the folder. The filesystem calls report through an error code, so disk trouble
 * becomes a failed result or a fallback value. A leftover has to be dated before it is moved,
 * since its start is worked out from the working file itself.
 */
#include "record/temp_recording_path.h"

#include <chrono>
#include <system_error>

#include "record/mp4_packets.h"

namespace tovenix::record {

namespace fs = std::filesystem;

Result<fs::path> make_temp_recording_path(const platform::Folders& folders) {
  Result<fs::path> temp = folders.private_temp();
  if (!temp) return fail("The recording folder is not available: " + temp.error());
  const fs::path folder = *temp / kRecordFolderName;
  std::error_code error;
  // An existing folder is no error here, and a real failure shows up in the check that follows.
  fs::create_directory(folder, error);
  // The private folder is ours alone, so what stands at this name was made by us; a link or a file
  // there would still be refused rather than written through.
  if (fs::is_symlink(fs::symlink_status(folder, error)) || !fs::is_directory(fs::symlink_status(folder, error))) {
    return fail("The recording folder is not available: " + folder.filename().string() + " is not a folder.");
  }
  // Resets the mode of a folder that already existed with wider permissions.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  return folder / kRecordFileName;
}

fs::path temp_recording_path_or_empty(const platform::Folders& folders) {
  Result<fs::path> temp = folders.private_temp();
  if (!temp) return {};
  return *temp / kRecordFolderName / kRecordFileName;
}

Status check_recording_space(std::uint64_t available, std::uint64_t bytes_per_second) {
  const auto needed = static_cast<std::uint64_t>(static_cast<double>(bytes_per_second) * kLeastRecordingSeconds);
  if (available >= needed) return {};
  constexpr std::uint64_t kMegabyte = 1'000'000;
  // Free space is rounded down and the need up, so the two numbers never look equal: at 1,000,000
  // bytes per second with 59,999,999 free, it says 59 MB against 60 MB.
  return fail("There is not enough free disk space to record: " + std::to_string(available / kMegabyte) +
              " MB are free and a minute of this recording takes about " +
              std::to_string((needed + kMegabyte - 1) / kMegabyte) + " MB.");
}

std::optional<std::uint64_t> free_space_at(const fs::path& folder) {
  std::error_code error;
  const fs::space_info info = fs::space(folder, error);
  // On failure the fields hold the largest value, which would pass for endless space.
  if (error) return std::nullopt;
  return info.available;
}

Result<std::optional<fs::path>> keep_leftover_recording(const fs::path& working_file, const fs::path& keep_folder,
                                                       const std::string& name) {
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(working_file, error))) return std::optional<fs::path>();
  if (fs::file_size(working_file, error) == 0 || error) {
    fs::remove(working_file, error);
    return std::optional<fs::path>();
  }
  fs::create_directories(keep_folder, error);
  const fs::path target = keep_folder / name;
  // A rename would silently replace an existing file; the link itself is examined, so even a
  // dangling one counts as taken.
  if (fs::exists(fs::symlink_status(target, error))) return fail("A file named " + name + " is already there.");
  fs::rename(working_file, target, error);
  if (error) {
    // Another file system: copy, and let the working file go only once the copy is whole.
    error.clear();
    fs::copy_file(working_file, target, fs::copy_options::none, error);
    if (error) {
      // A separate code keeps the copy's error for the message.
      std::error_code ignored;
      fs::remove(target, ignored);
      return fail("The recording left by the last run could not be kept: " + error.message());
    }
    fs::remove(working_file, error);
  }
  return std::optional<fs::path>(target);
}

std::int64_t leftover_began_unix(const fs::path& working_file) {
  std::error_code error;
  const fs::file_time_type written = fs::last_write_time(working_file, error);
  // Last written at second 1,000 with 90 seconds of pictures gives 910.
  const auto written_at = error ? std::chrono::system_clock::now() : std::chrono::file_clock::to_sys(written);
  const Result<MediaTime> held = read_mp4_video_end(working_file.string());
  const auto held_for = std::chrono::nanoseconds(held ? held->ns() : 0);
  return std::chrono::duration_cast<std::chrono::seconds>((written_at - held_for).time_since_epoch()).count();
}

}  // namespace tovenix::record
