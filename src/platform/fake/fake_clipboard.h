#pragma once
// The clipboard in memory. A test plays the other programs: one that writes (put_from_other_program) and
// one that holds the clipboard and answers no read (hold).

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace tovenix::platform::fake {

class FakeClipboard final : public Clipboard {
 public:
  Result<std::vector<std::string>> read_formats(Limit limit) override;
  Result<std::optional<std::string>> read_bytes(std::string_view format, Limit limit) override;
  Result<std::optional<std::vector<std::filesystem::path>>> read_file_list(Limit limit) override;
  Result<std::optional<std::string>> read_text(Limit limit) override;
  // Reads the real file system, as the backend does.
  Result<std::optional<std::string>> read_listed_file(const std::filesystem::path& path, std::size_t max_bytes) override;
  Status write(ClipboardContent content) override;
  std::uint64_t sequence_number() const override;

  // Another program replaces the content.
  void put_from_other_program(ClipboardContent content);
  // Another program holds the clipboard: every read fails as busy until release().
  void hold();
  void release();
  // The owner takes `delay` to hand over a picture's bytes (a large transfer): a picture read with a
  // shorter limit fails as busy. Other reads are answered at once.
  void hand_over_pictures_after(Limit delay);
  // Every later write fails with `error`.
  void fail_writes(std::string error);

  ClipboardContent content() const;
  // Reads tried so far, answered or not.
  std::size_t read_attempts() const;

 private:
  Status begin_read();

  mutable std::mutex mutex_;
  ClipboardContent content_;
  bool held_ = false;
  Limit picture_delay_{0};
  std::optional<std::string> write_error_;
  std::size_t read_attempts_ = 0;
  std::atomic<std::uint64_t> sequence_{0};
};

}  // namespace tovenix::platform::fake
