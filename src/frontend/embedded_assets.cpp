/*
 * Serves the compiled-in page files by decoding their Brotli streams on demand. A request path is
 * first reduced to a file name, which is then tried against the table under several spellings; the
 * first one that decodes becomes the response, with a content type worked out from the name and
 * the bytes. The table holds only views and does not change after construction, so lookups need no
 * lock.
 */
#include "frontend/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "base/text.h"

namespace tovenix::frontend {
namespace {

// Lets unique_ptr free the decoder on every way out of brotli_decode, the early failures included.
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" that is not followed by two hex digits stays as it is, as lenient URL decoders do.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so "%4" at the very end is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // "%2F" gives 2 * 16 + 15 = 47, the "/". The loop's own step passes the "%", hence only 2
        // more below.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

constexpr std::array<unsigned char, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The comparison goes through unsigned char because 0x89 is negative where plain char is signed
// and would then never be equal.
bool is_png(std::string_view bytes) {
  return bytes.size() >= kPngSignature.size() &&
         std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin(),
                    [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
}

struct TypeByExtension {
  std::string_view extension;
  std::string_view type;
};

// Extensions are compared in lower case.
constexpr std::array<TypeByExtension, 17> kTypes = {{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
    {"ico", "image/x-icon"},
    {"woff2", "font/woff2"},
    {"wasm", "application/wasm"},
    {"txt", "text/plain"},
}};

}  // namespace

// Decodes in steps of 16 KiB and checks the limit before each append, so the result never grows
// past `limit`, whatever size the stream expands to.
std::optional<std::string> brotli_decode(std::span<const unsigned char> stream, std::size_t limit) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return std::nullopt;
  std::string out;
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  for (;;) {
    std::array<std::uint8_t, 16384> chunk;
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    const std::size_t produced = chunk.size() - available_out;
    // Written as a subtraction so that it cannot overflow; out.size() never exceeds the limit, so
    // it cannot go below zero either.
    if (produced > limit - out.size()) return std::nullopt;
    out.append(reinterpret_cast<const char*>(chunk.data()), produced);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the end of the stream mean it is not one whole stream.
      if (available_in != 0) return std::nullopt;
      return out;
    }
    // The whole input was handed over at the start, so a call for more input means the stream is
    // cut short.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;  // damaged or cut short
  }
}

std::string requested_file(std::string_view request_path) {
  // The cut comes before decoding, so an escaped "%3F" stays a "?" in the file name and does not
  // start a query.
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = to_valid_utf8(percent_decode(path));
  if (decoded.empty()) return "index.html";
  // Done after decoding, so a path that begins with "%2F" loses its slash as well.
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::string_view content_type_for(std::string_view requested, std::string_view bytes) {
  if (is_png(bytes)) return "image/png";
  const std::size_t dot = requested.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string extension = ascii_lower(requested.substr(dot + 1));
    for (const auto& entry : kTypes) {
      if (entry.extension == extension) return entry.type;
    }
  }
  return "text/html";
}

EmbeddedAssets::EmbeddedAssets(std::span<const EmbeddedFile> files) {
  // The map keeps views of the path and the bytes, so the memory behind `files` must outlive this
  // object. Of two entries with the same path the first stays.
  for (const EmbeddedFile& file : files) files_.emplace(file.path, file.brotli);
}

std::optional<std::string> EmbeddedAssets::get(std::string_view path) const {
  auto found = files_.find(path);
  if (found == files_.end()) return std::nullopt;
  return brotli_decode(found->second);
}

std::optional<platform::PageAsset> EmbeddedAssets::serve(std::string_view request_path) const {
  const std::string file = requested_file(request_path);
  const std::string base = "/" + file;
  // For "/settings" the order is "/settings", "/settings.html", "/settings/index.html",
  // "/index.html". A stream that fails to decode counts as absent, and the next candidate is
  // tried.
  for (const std::string& candidate : {base, base + ".html", base + "/index.html", std::string("/index.html")}) {
    if (auto bytes = get(candidate)) {
      std::string_view type = content_type_for(file, *bytes);
      return platform::PageAsset{std::move(*bytes), std::string(type)};
    }
  }
  return std::nullopt;
}

std::vector<std::string_view> EmbeddedAssets::paths() const {
  std::vector<std::string_view> out;
  out.reserve(files_.size());
  for (const auto& [path, stream] : files_) out.push_back(path);
  // The hash map has no fixed order; sorting gives callers the same list each time.
  std::sort(out.begin(), out.end());
  return out;
}

EmbeddedAssets embedded_assets() { return EmbeddedAssets(compiled_page_files()); }

}  // namespace tovenix::frontend
