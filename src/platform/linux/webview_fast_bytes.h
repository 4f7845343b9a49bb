#pragma once
// Large byte replies through the web-process extension: the bytes go to the page in a sealed memory
// file instead of through the invoke protocol, which hands them over 8 KB at a time. The invoke
// request is then answered with a ticket, under which the page's bridge already holds the bytes.
// Internal to the GTK backend.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

typedef struct _WebKitWebView WebKitWebView;

namespace tovenix::platform::linux {

// Byte replies from this size on take the extension's way; smaller ones are quicker through the protocol.
inline constexpr std::size_t kFastBytesMinimum = std::size_t{1} << 20;
// The content type of a reply that carries a ticket instead of the bytes.
inline constexpr std::string_view kBytesTicketType = "application/x-tovenix-bytes-ticket";

// Writes the extension's library into its own folder under `private_folder` (the program's private
// temporary folder, so nobody else can put code there) and returns that folder, for WebKit to load
// extensions from. A folder already holding the same bytes is used as it is.
Result<std::filesystem::path> install_web_extension(const std::filesystem::path& private_folder);

// The bytes of one reply in a sealed memory file. Any thread.
class BytesFile {
 public:
  static Result<BytesFile> make(std::string_view bytes);
  BytesFile(BytesFile&& other) noexcept;
  BytesFile& operator=(BytesFile&& other) noexcept;
  ~BytesFile();

  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }

 private:
  BytesFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Sends the file to the page of `view` under a new ticket; `done` gets the ticket when the page holds
// the bytes, or none when the page could not take them (no extension in its process, no bridge in
// its main world). Main thread.
void send_bytes_to_page(WebKitWebView* view, BytesFile file,
                        std::function<void(std::optional<std::uint64_t> ticket)> done);

}  // namespace tovenix::platform::linux
