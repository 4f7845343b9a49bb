/*
 * Puts captures, file lists and texts on the clipboard, with write_with_tries as the one place
 * that calls the clipboard's write. A capture needs its steps in order: the clip file is written,
 * the bitmap's size and the file's path are checked, the offer is built and written, and the
 * sequence number is read last. Colour texts are filtered first and then take the plain text path,
 * so the tries of copy_color wrap around those of write_with_tries.
 */
#include "picture/clipboard_writer.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "base/file_io.h"
#include "base/text.h"
#include "picture/clip_file.h"
#include "platform/clipboard.h"

namespace tovenix::picture {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxColourTextBytes = 32;
constexpr int kColorTries = 3;
constexpr std::chrono::milliseconds kColorPause{30};

Status check_file_for_list(const fs::path& file) {
  if (file.empty() || !file.is_absolute()) return fail(std::string(kFileNameUnreadableText));
  return {};
}

// A clipboard format made from the picture when a program reads it; the offer keeps the picture.
template <class Make>
std::shared_ptr<const platform::MadeOnRequest::Maker> make_on_request(std::shared_ptr<const CopiedPicture> picture,
                                                                      Make make) {
  return std::make_shared<const platform::MadeOnRequest::Maker>(
      [picture = std::move(picture), make]() { return make(*picture); });
}

// Letters past "f" and brackets are refused, so "#1A2B3C" and "10, 20, 30" pass while "rgb(10, 20,
// 30)" already fails at its "r".
bool is_colour_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ' ' || c == '#' ||
         c == '%' || c == ',';
}

}  // namespace

Status write_with_tries(platform::Clipboard& clipboard, const platform::ClipboardContent& content, WriteTries tries,
                        std::string_view gave_up) {
  // For captures this is 20 * 10 ms = 200 ms, for texts 6 * 5 ms = 30 ms. The lower bound of 1
  // keeps the limit from becoming zero or negative; with no tries the loop is skipped and the
  // answer is `gave_up`.
  const auto stuck = tries.pause * std::max(tries.tries, 1);
  for (int attempt = 1; attempt <= tries.tries; ++attempt) {
    const auto started = Clock::now();
    if (clipboard.write(content)) return {};
    // Success is tested before the time, so a slow write that worked still counts. The time is
    // that of this one try, not the sum of the tries so far.
    if (Clock::now() - started > stuck) break;
    std::this_thread::sleep_for(tries.pause);
  }
  return fail(std::string(gave_up));
}

Result<CapturePut> put_capture_on_clipboard(platform::Clipboard& clipboard, const platform::Folders& folders,
                                            std::shared_ptr<const CopiedPicture> picture) {
  auto clip = picture->write_clip_file(folders);
  if (!clip) return fail(clip.error());
  // From here on every failure removes the clip file: nothing on the clipboard will name it.
  const auto give_up = [&](std::string text) -> Result<CapturePut> {
    remove_file_quietly(*clip);
    return fail(std::move(text));
  };
  // The bitmap itself is made only when a program reads it, too late to tell the user of a
  // refusal. Checking the size now lets the copy fail with a text.
  if (auto fits = picture->check_bmp(); !fits) return give_up(fits.error());
  if (auto listed = check_file_for_list(*clip); !listed) return give_up(listed.error());

  platform::ClipboardContent content;
  content.files = {*clip};
  // Each maker holds its own share of the picture, which therefore lives as long as either maker
  // does. A failed encoding turns into a null pointer, since the error text has no caller to go to
  // at that point.
  content.on_request = {
      {std::string(platform::kPngFormat), make_on_request(picture, [](const CopiedPicture& p) {
         auto png = p.clipboard_png();
         return png ? *png : nullptr;
       })},
      {std::string(platform::kBmpFormat), make_on_request(picture, [](const CopiedPicture& p) -> CopiedPicture::Bytes {
         auto bmp = p.bmp();
         return bmp ? std::make_shared<const std::string>(std::move(*bmp)) : nullptr;
       })},
  };
  if (auto written = write_with_tries(clipboard, content, kCaptureWriteTries, kClipboardBusyText); !written) {
    return give_up(written.error());
  }
  // The path may be moved only here: give_up refers to `clip` and would otherwise remove a file by
  // an emptied path. Members in braces are evaluated from left to right, so the sequence number is
  // read first.
  return CapturePut{clipboard.sequence_number(), std::move(*clip)};
}

Status put_file_on_clipboard(platform::Clipboard& clipboard, const fs::path& file) {
  if (auto listed = check_file_for_list(file); !listed) return listed;
  return write_with_tries(clipboard, platform::ClipboardContent{.files = {file}}, kCaptureWriteTries,
                          kClipboardBusyText);
}

Status put_text_on_clipboard(platform::Clipboard& clipboard, std::string_view text) {
  if (trim_white_space(text).empty()) return fail(std::string(kNothingToCopyText));
  return write_with_tries(clipboard, platform::ClipboardContent{.text = std::string(text)}, kTextWriteTries,
                          kClipboardHeldText);
}

bool is_colour_text(std::string_view trimmed) {
  return !trimmed.empty() && trimmed.size() <= kMaxColourTextBytes && std::ranges::all_of(trimmed, is_colour_char);
}

Status copy_colour_text(platform::Clipboard& clipboard, std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  if (!is_colour_text(trimmed)) return fail(std::string(kNothingToCopyText));
  return put_text_on_clipboard(clipboard, trimmed);
}

Result<std::string> copy_color(platform::Clipboard& clipboard, std::string_view text) {
  const std::string trimmed(trim_white_space(text));
  if (trimmed.empty()) return fail(std::string(kNoColorText));
  Status copied;
  for (int attempt = 1; attempt <= kColorTries; ++attempt) {
    if (attempt > 1) std::this_thread::sleep_for(kColorPause);
    // Each round has up to 6 writes of its own inside, so a clipboard that refuses quickly is
    // asked up to 3 * 6 = 18 times.
    copied = copy_colour_text(clipboard, trimmed);
    if (copied) return trimmed;
  }
  return fail(copied.error());
}

}  // namespace tovenix::picture
