#pragma once
// Writers of captures, files and texts to the clipboard.
//
// A capture goes to the clipboard three ways at once, so that pasting works in every kind of program:
// as PNG ("image/png"), as a bitmap for programs that read only bitmaps ("image/bmp": a BMP file whose
// header is a BITMAPV5HEADER, the only bitmap header that carries an alpha channel), and as a file list
// naming a clip file written for the purpose (clip_file.h), for programs that take dropped files. The
// PNG and the bitmap are made only when a program reads them, so a copy costs the clip file's encoding.
//
// The clipboard service writes all formats in one step that either replaces the whole content or
// leaves it as it was, so there is no open, empty and fill sequence to undo: a failed write leaves
// the earlier content in place, and the clip file written for it is deleted again.
//
// The clipboard's write fails when its main thread cannot take the write up in time; the writers try
// again a few times after a short pause before they give up with a text for the user. Any thread; no
// lock of the program is taken.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "picture/copied_picture.h"

namespace tovenix::platform {
class Clipboard;
class Folders;
struct ClipboardContent;
}  // namespace tovenix::platform

namespace tovenix::picture {

inline constexpr std::string_view kClipboardBusyText = "The clipboard is busy right now, try copying again.";
inline constexpr std::string_view kClipboardHeldText =
    "The native clipboard is not accessible due to being held by another party.";
inline constexpr std::string_view kNothingToCopyText = "Nothing to copy.";
inline constexpr std::string_view kNoColorText = "No color to copy.";
inline constexpr std::string_view kFileNameUnreadableText = "The clipboard file name is not readable.";

// How often a write is tried before the writer gives up, and the pause after each failed try.
struct WriteTries {
  int tries = 1;
  std::chrono::milliseconds pause{0};
};
inline constexpr WriteTries kCaptureWriteTries{20, std::chrono::milliseconds(10)};
inline constexpr WriteTries kTextWriteTries{6, std::chrono::milliseconds(5)};

// Writes `content`, trying again after `tries.pause` when a write fails, `tries.tries` times in all;
// after the last failure the answer is `gave_up`. A failed try slower than all the pauses together
// ends the tries at once: the clipboard's main thread is then stuck, and every further try would
// block the caller for that long again.
Status write_with_tries(platform::Clipboard& clipboard, const platform::ClipboardContent& content, WriteTries tries,
                        std::string_view gave_up);

// What a capture write leaves with the caller: the clipboard's sequence number read right after the
// write, which the caller keeps to recognise its own content later, and the clip file the clipboard
// now lists.
struct CapturePut {
  std::uint64_t sequence = 0;
  std::filesystem::path clip_file;
};

// Writes the capture as a clip file in its copyAs format into the private clipboard folder, then puts
// a file list naming the clip file on the clipboard, with the picture's PNG and bitmap made when a
// program asks for them (copied_picture.h). With "jpeg" the PNG and the bitmap show the picture
// flattened onto white, like the JPEG file. Every failure is a text for the user; after a failed
// clipboard write the clip file is gone.
Result<CapturePut> put_capture_on_clipboard(platform::Clipboard& clipboard, const platform::Folders& folders,
                                            std::shared_ptr<const CopiedPicture> picture);

// Puts a one-file list on the clipboard, replacing what was there. The path must be absolute.
Status put_file_on_clipboard(platform::Clipboard& clipboard, const std::filesystem::path& file);

// Puts the whole text on the clipboard as it is, unless it is blank ("Nothing to copy.").
Status put_text_on_clipboard(platform::Clipboard& clipboard, std::string_view text);

// Whether a trimmed text looks like one of the loupe's colour notations: 1 to 32 bytes of hexadecimal
// digits, blanks, "#", "%" and ",".
bool is_colour_text(std::string_view trimmed);

// The writer behind the command `copy_text`: the text trimmed, and only when it is a colour text;
// anything else is "Nothing to copy.".
Status copy_colour_text(platform::Clipboard& clipboard, std::string_view text);

// The command `copy_color`: the colour text trimmed and copied, three tries 30 ms apart. Answers the
// text copied.
Result<std::string> copy_color(platform::Clipboard& clipboard, std::string_view text);

}  // namespace tovenix::picture
