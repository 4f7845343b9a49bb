/*
 * Deletes leftover clip files, sparing the one the clipboard still refers to. A sweep opens the
 * folder once, collects the names that pass the shape and file-type checks, asks the clipboard for
 * its first file, and then unlinks the other names through the same descriptor. An unreadable
 * clipboard ends the sweep before any deletion. The App overload supplies the real folder,
 * clipboard and pause.
 */
#include "core/clip_sweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "base/text.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"

namespace tovenix::core {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 6> kClipExtensions = {"png", "jpg", "gif", "mp4", "webp", "webm"};
constexpr std::string_view kStampedPrefix = "tovenix+";
constexpr std::string_view kCountedPrefix = "Tovenix-";
constexpr std::size_t kStampLength = 17;  // "DD-DD-DD DD-DD-DD"

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) { return !text.empty() && std::ranges::all_of(text, is_digit); }

// "DD-DD-DD DD-DD-DD": hyphens at the 3rd, 6th, 12th and 15th place, a blank at the 9th, digits elsewhere.
bool is_stamp(std::string_view text) {
  if (text.size() != kStampLength) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Here '0' stands for "any digit"; the hyphen and the blank must match exactly.
    const char expected = (i == 2 || i == 5 || i == 11 || i == 14) ? '-' : (i == 8 ? ' ' : '0');
    if (expected == '0' ? !is_digit(text[i]) : text[i] != expected) return false;
  }
  return true;
}

bool is_stamped_stem(std::string_view rest) {
  if (rest.size() < kStampLength || !is_stamp(rest.substr(0, kStampLength))) return false;
  const std::string_view counter = rest.substr(kStampLength);
  if (counter.empty()) return true;
  // The size counts the hyphen, so "-012" (4) passes and "-12" (3) does not.
  return counter.size() >= 4 && counter.front() == '-' && all_digits(counter.substr(1));
}

bool is_counted_stem(std::string_view rest) {
  const std::size_t hyphen = rest.find('-');
  if (hyphen == std::string_view::npos) return false;
  // The split is at the first hyphen, so in "1-2-3" the second part is "2-3" and fails. "12-"
  // fails too, because all_digits refuses an empty run.
  return all_digits(rest.substr(0, hyphen)) && all_digits(rest.substr(hyphen + 1));
}

// The folder, opened for listing and for deletions relative to it. A link in its place is refused.
class Folder {
 public:
  explicit Folder(const fs::path& path)
      : fd_(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {}
  ~Folder() {
    if (fd_ >= 0) close(fd_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  bool is_open() const { return fd_ >= 0; }

  // The names of the clip files, in listing order.
  std::vector<std::string> clip_names() const {
    std::vector<std::string> names;
    // closedir closes the descriptor its listing was built on, so the listing gets a duplicate and
    // fd_ stays usable for is_regular and remove. The duplicate shares its read position with fd_,
    // which is why a Folder is listed just once.
    const int listing_fd = dup(fd_);
    if (listing_fd < 0) return names;
    DIR* listing = fdopendir(listing_fd);
    if (!listing) {
      // fdopendir takes over the descriptor only when it succeeds; here it still has to be closed
      // by hand.
      close(listing_fd);
      return names;
    }
    while (const dirent* entry = readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (is_clip_file_name(name) && is_regular(name)) names.emplace_back(name);
    }
    closedir(listing);
    return names;
  }

  bool is_regular(std::string_view name) const {
    // An entry that has vanished or cannot be inspected counts as not regular.
    struct stat info {};
    return fstatat(fd_, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
  }

  // Removes the entry itself; a name that has become a link loses only the link.
  bool remove(const std::string& name) const { return unlinkat(fd_, name.c_str(), 0) == 0; }

 private:
  int fd_;
};

// The first file of the clipboard's file list, or none. Fails when the clipboard's owner never answered.
Result<std::optional<fs::path>> first_clipboard_file(platform::Clipboard& clipboard, const SweepPause& pause) {
  for (int attempt = 1;; ++attempt) {
    auto files = clipboard.read_file_list(kClipboardTryLimit);
    if (files) {
      // No file list and an empty one are both real answers: nothing to keep, and no further try.
      if (!*files || (*files)->empty()) return std::optional<fs::path>();
      return std::optional<fs::path>((*files)->front());
    }
    // The last failure returns without a pause, so 20 tries have 19 pauses between them.
    if (attempt == kClipboardTries) return fail(files.error());
    pause(kClipboardTryPause);
  }
}

bool same_file(const fs::path& candidate, const fs::path& kept) {
  // Equal paths match without touching the disk. Otherwise both must resolve, so that two
  // spellings of one file compare equal; a path that does not resolve counts as a different file.
  if (candidate == kept) return true;
  std::error_code error;
  const fs::path canonical_candidate = fs::canonical(candidate, error);
  if (error) return false;
  const fs::path canonical_kept = fs::canonical(kept, error);
  return !error && canonical_candidate == canonical_kept;
}

}  // namespace

bool is_clip_file_name(std::string_view name) {
  if (!is_valid_utf8(name)) return false;
  // Only the last dot splits off the extension. A leading dot alone leaves no stem and is refused.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view stem = name.substr(0, dot);
  const std::string_view extension = name.substr(dot + 1);
  if (std::ranges::find(kClipExtensions, extension) == kClipExtensions.end()) return false;
  if (stem.starts_with(kStampedPrefix)) return is_stamped_stem(stem.substr(kStampedPrefix.size()));
  if (stem.starts_with(kCountedPrefix)) return is_counted_stem(stem.substr(kCountedPrefix.size()));
  return false;
}

bool is_clip_file(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return !error && fs::is_regular_file(status) && is_clip_file_name(path.filename().native());
}

std::vector<fs::path> list_clip_files(const fs::path& folder) {
  std::vector<fs::path> paths;
  Folder opened(folder);
  if (!opened.is_open()) return paths;
  for (const std::string& name : opened.clip_names()) paths.push_back(folder / name);
  return paths;
}

void sweep_clip_files(const fs::path& folder, platform::Clipboard& clipboard, const SweepPause& pause) {
  Folder opened(folder);
  if (!opened.is_open()) return;
  const std::vector<std::string> names = opened.clip_names();
  // With nothing to delete, the clipboard is not asked at all.
  if (names.empty()) return;

  auto first = first_clipboard_file(clipboard, pause);
  // Without an answer the file to spare is unknown, so nothing is deleted.
  if (!first) {
    write_ops_event("clip-sweep", OpsFields().text("skipped", kClipboardBusyReason));
    return;
  }
  const std::optional<fs::path>& kept_path = *first;

  std::size_t removed = 0;
  for (const std::string& name : names) {
    if (kept_path && same_file(folder / name, *kept_path)) continue;
    // A name that could not be unlinked is left out of the count.
    if (opened.remove(name)) ++removed;
  }
  // Checked after the deletions and wherever the path lies: a clip file in another folder also
  // counts as kept.
  const bool kept = kept_path && is_clip_file(*kept_path);
  if (removed == 0 && !kept) return;
  write_ops_event("clip-sweep", OpsFields().number("removed", removed).flag("kept", kept));
}

void sweep_clip_files(App& app) {
  auto temp = app.platform.folders->private_temp();
  if (!temp) return;
  sweep_clip_files(*temp / kClipFolderName, *app.platform.clipboard,
                   [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); });
}

}  // namespace tovenix::core
