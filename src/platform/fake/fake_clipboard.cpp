/*
 * Keeps the clipboard's content in memory and answers reads from it under one mutex. Reads of the
 * content first pass a common check that counts the attempt and refuses it while the test holds
 * the clipboard. A successful write, or content put there as another program, replaces everything
 * and raises the change counter. Slow owners are imitated by failing at once, with no real
 * waiting.
 */
#include "platform/fake/fake_clipboard.h"

#include <iterator>
#include <utility>

#include "base/file_io.h"

namespace tovenix::platform::fake {

// Callers must hold mutex_. The attempt is counted before the refusal, so failed tries show up in
// read_attempts as well.
Status FakeClipboard::begin_read() {
  ++read_attempts_;
  if (held_) return fail("the clipboard's owner did not answer in time");
  return {};
}

Result<std::vector<std::string>> FakeClipboard::read_formats(Limit) {
  std::lock_guard lock(mutex_);
  if (auto ready = begin_read(); !ready) return fail(ready.error());
  std::vector<std::string> formats;
  if (content_.png) formats.emplace_back(kPngFormat);
  if (content_.bmp) formats.emplace_back(kBmpFormat);
  for (const MadeOnRequest& offered : content_.on_request) formats.push_back(offered.format);
  if (content_.text) {
    formats.emplace_back("UTF8_STRING");
    formats.emplace_back("text/plain;charset=utf-8");
  }
  if (!content_.files.empty()) {
    formats.emplace_back(kFileListFormat);
    formats.emplace_back(kCopiedFilesFormat);
  }
  return formats;
}

Result<std::optional<std::string>> FakeClipboard::read_bytes(std::string_view format, Limit limit) {
  std::lock_guard lock(mutex_);
  if (auto ready = begin_read(); !ready) return fail(ready.error());
  const bool picture = format == kPngFormat || format == kBmpFormat;
  // The delay is compared, not slept: with a delay of 500 ms, a limit of 200 fails and one of 500
  // succeeds. This applies even when no picture is on the clipboard.
  if (picture && limit < picture_delay_) return fail("the clipboard's owner did not answer in time");
  if (format == kPngFormat && content_.png) return content_.png;
  if (format == kBmpFormat && content_.bmp) return content_.bmp;
  for (const MadeOnRequest& offered : content_.on_request) {
    if (offered.format != format) continue;
    // A missing maker, an empty function and a null result all end as none, not as an error.
    // mutex_ stays held while the maker runs, so other threads' reads and writes wait for it.
    const std::shared_ptr<const std::string> made = offered.make && *offered.make ? (*offered.make)() : nullptr;
    return made ? std::optional<std::string>(*made) : std::nullopt;
  }
  return std::nullopt;
}

Result<std::optional<std::vector<std::filesystem::path>>> FakeClipboard::read_file_list(Limit) {
  std::lock_guard lock(mutex_);
  if (auto ready = begin_read(); !ready) return fail(ready.error());
  if (content_.files.empty()) return std::nullopt;
  return content_.files;
}

Result<std::optional<std::string>> FakeClipboard::read_text(Limit) {
  std::lock_guard lock(mutex_);
  if (auto ready = begin_read(); !ready) return fail(ready.error());
  return content_.text;
}

// Goes to the file system without the mutex or the common check, so it works while the clipboard
// is held and is not counted as an attempt.
Result<std::optional<std::string>> FakeClipboard::read_listed_file(const std::filesystem::path& path,
                                                                  std::size_t max_bytes) {
  return read_regular_file(path, max_bytes);
}

Status FakeClipboard::write(ClipboardContent content) {
  std::lock_guard lock(mutex_);
  if (write_error_) return fail(*write_error_);
  // Only content with no part at all is refused; an empty but present text counts as a part.
  // Either refusal leaves the old content and the counter as they were.
  if (content == ClipboardContent{}) return fail("there is nothing to put on the clipboard");
  content_ = std::move(content);
  ++sequence_;
  return {};
}

// Takes no lock, so it answers even while a maker is running.
std::uint64_t FakeClipboard::sequence_number() const { return sequence_.load(); }

// Skips the checks of `write`, so it works while writes are set to fail and can also empty the
// clipboard.
void FakeClipboard::put_from_other_program(ClipboardContent content) {
  std::lock_guard lock(mutex_);
  content_ = std::move(content);
  ++sequence_;
}

void FakeClipboard::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void FakeClipboard::release() {
  std::lock_guard lock(mutex_);
  held_ = false;
}

void FakeClipboard::hand_over_pictures_after(Limit delay) {
  std::lock_guard lock(mutex_);
  picture_delay_ = delay;
}

void FakeClipboard::fail_writes(std::string error) {
  // `write` does not clear the error, so it fails every later write, not just the next.
  std::lock_guard lock(mutex_);
  write_error_ = std::move(error);
}

ClipboardContent FakeClipboard::content() const {
  std::lock_guard lock(mutex_);
  return content_;
}

std::size_t FakeClipboard::read_attempts() const {
  std::lock_guard lock(mutex_);
  return read_attempts_;
}

}  // namespace tovenix::platform::fake
