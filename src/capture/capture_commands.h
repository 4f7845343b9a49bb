#pragma once
// The host side of the capture overlay's conversation with its page: starting and cancelling a
// capture, the frozen picture and loupe samples, revealing the overlay, committing the selection, and
// the small state queries the page makes.

#include <cstdint>
#include <string>

#include "base/result.h"
#include "capture/capture_session.h"
#include "capture/captured_image.h"
#include "core/dispatcher.h"

namespace tovenix::capture {

// The loupe's grid: 15 columns by 11 rows around the pointer.
inline constexpr int kLoupeColumns = 15;
inline constexpr int kLoupeRows = 11;

// The loupe sample around (x, y) of the image: {"r","g","b","cells"}. The point may lie anywhere.
std::string loupe_sample_json(const CapturedImage& image, std::int64_t x, std::int64_t y);

// `preview_rgba`'s bytes: width and height as 4-byte little-endian numbers, then the RGBA pixels.
std::string preview_bytes(const CapturedImage& image);

// Attaches the capture commands to `registry`; their capture work runs on `host`.
Status add_capture_commands(core::CommandRegistry& registry, CaptureHost& host);

}  // namespace tovenix::capture
