#pragma once
// The system clipboard: formats written and read, and its change counter.
//
// Reading. The clipboard's content lives in the program that owns it, which answers each read; a read
// therefore waits for that owner, at most `limit` for its answer. Large content (a picture of tens of
// megabytes) may arrive in parts; where the backend can see them arrive, `limit` bounds each wait for
// the owner instead of the whole, so a transfer that keeps arriving is not cut short (the backend says
// how long a read can last at most). An error means the clipboard could not be read now: its owner did
// not answer in time (the clipboard is busy) or stopped part-way, or the display cannot be reached.
// Callers that retry treat every error as one failed try. A format the clipboard does not offer, and an
// empty clipboard, are not errors: the read answers none.
//
// Writing. `write` puts several formats on the clipboard at once, replacing what was there; the program
// then owns the clipboard and answers other programs' reads from the main loop. A write with no part
// present is refused.
//
// Threads. Every method may be called from any thread. A backend that does a method's work on the main
// thread hands it to the main loop when called elsewhere and waits for it, at most its own limit (a
// read) or a few seconds (a write), so a blocked main thread shows as an error, never as a hang; a
// large picture is best read from a worker, where the backend can read it without the main loop.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tovenix::platform {

// One format whose bytes are made only when a program asks for them: a picture's encodings cost time
// and memory, and most pastes read one format of several. `make` runs on the thread that answers reads
// (the backend's main thread) at every read of the format; it gives null when the bytes cannot be
// made, and the read then gets nothing. It must not wait for a lock that a clipboard call may hold.
struct MadeOnRequest {
  using Maker = std::function<std::shared_ptr<const std::string>()>;
  std::string format;  // a MIME type, such as "image/bmp"
  std::shared_ptr<const Maker> make;
  bool operator==(const MadeOnRequest&) const = default;  // the same maker, not the same bytes
};

// What one write puts on the clipboard; every part that is present is offered.
struct ClipboardContent {
  std::optional<std::string> png{};   // offered as "image/png"
  std::optional<std::string> bmp{};   // a BMP file, offered as "image/bmp"
  std::optional<std::string> text{};  // UTF-8, offered as plain text
  std::vector<std::filesystem::path> files{};  // absolute paths, offered as a file list when not empty
  // Formats made when asked for, offered beside the parts above; a format given above is not listed here.
  std::vector<MadeOnRequest> on_request{};
  bool operator==(const ClipboardContent&) const = default;
};

// The format names of a file list, the one file managers read and the standard one.
inline constexpr std::string_view kFileListFormat = "text/uri-list";
inline constexpr std::string_view kCopiedFilesFormat = "x-special/gnome-copied-files";
inline constexpr std::string_view kPngFormat = "image/png";
inline constexpr std::string_view kBmpFormat = "image/bmp";

class Clipboard {
 public:
  using Limit = std::chrono::milliseconds;

  virtual ~Clipboard() = default;

  // The names of the formats the clipboard offers (MIME types and the display's own names).
  virtual Result<std::vector<std::string>> read_formats(Limit limit) = 0;
  // The bytes of one format as its owner gives them.
  virtual Result<std::optional<std::string>> read_bytes(std::string_view format, Limit limit) = 0;
  // The file list, when the clipboard holds one: local files only, "file:" addresses decoded to paths,
  // in the owner's order. Other addresses are left out.
  virtual Result<std::optional<std::vector<std::filesystem::path>>> read_file_list(Limit limit) = 0;
  // The text, as UTF-8.
  virtual Result<std::optional<std::string>> read_text(Limit limit) = 0;
  // The content of a file the clipboard named, when it is a regular file of at most `max_bytes` bytes;
  // none for anything else (a folder, a device, a pipe, a larger file). The kind and size are known
  // before a byte is read, so a pipe without a writer never blocks the caller. An error means the file
  // could not be opened or read.
  virtual Result<std::optional<std::string>> read_listed_file(const std::filesystem::path& path,
                                                              std::size_t max_bytes) = 0;

  virtual Status write(ClipboardContent content) = 0;

  // Grows by at least one with every change of the clipboard's content, the program's own writes
  // included (counted when `write` returns). Never reads the clipboard.
  virtual std::uint64_t sequence_number() const = 0;
};

}  // namespace tovenix::platform
