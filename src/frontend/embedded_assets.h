#pragma once
// The page files compiled into the executable, and how the page protocol finds them.
//
// The build writes the four files of web/dist into a generated source, each as one Brotli stream. They
// stay compressed in memory and are decoded on every request, into a buffer of the request's own, so
// memory is spent only while a response is built and concurrent requests share nothing but the table.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/webview_shell.h"

namespace tovenix::frontend {

// One page file as the executable carries it.
struct EmbeddedFile {
  std::string_view path;  // absolute, "/" separated, case-sensitive: "/index.html", "/assets/…"
  std::span<const unsigned char> brotli;
};

// The files of the page build, written into the build tree by tools/embed_assets.
std::span<const EmbeddedFile> compiled_page_files();

// The bytes of one whole Brotli stream; none when the stream is damaged, cut short or followed by
// anything, or when it would decode to more than `limit` bytes.
std::optional<std::string> brotli_decode(std::span<const unsigned char> stream,
                                         std::size_t limit = std::size_t{64} << 20);

// The file a request asks for: the query and fragment cut off, one trailing "/" removed,
// percent-escapes decoded (malformed UTF-8 becoming U+FFFD), the leading "/" dropped; the root gives
// "index.html".
std::string requested_file(std::string_view request_path);

// The content type of a response: "image/png" when the bytes are a PNG, else by the extension of the
// requested file, and "text/html" when that is no known extension.
std::string_view content_type_for(std::string_view requested, std::string_view bytes);

class EmbeddedAssets final : public platform::PageAssets {
 public:
  explicit EmbeddedAssets(std::span<const EmbeddedFile> files);

  // The decoded bytes stored under exactly `path`; none when nothing is, or its stream is damaged.
  std::optional<std::string> get(std::string_view path) const;

  // Looks the requested file up as it is, then with ".html", then with "/index.html", and at last
  // falls back to "/index.html"; the type follows the requested path, not the one found.
  std::optional<platform::PageAsset> serve(std::string_view request_path) const override;

  // Every stored path, sorted.
  std::vector<std::string_view> paths() const;

 private:
  std::unordered_map<std::string_view, std::span<const unsigned char>> files_;
};

// The embedded asset table record that start-up builds from the compiled-in files.
EmbeddedAssets embedded_assets();

}  // namespace tovenix::frontend
