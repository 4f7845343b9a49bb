#pragma once
// The page commands of text recognition: recognising the current capture's selection, the installed
// and missing recognition languages, the desktop's place to install more, and finishing and copying
// recognised text by the text settings.

#include <string>
#include <string_view>

#include "base/result.h"
#include "core/dispatcher.h"
#include "core/ops_fields.h"
#include "ocr/recognizer.h"

namespace tovenix::ocr {

inline constexpr std::string_view kSelectRegionText = "Select a region before recognizing text.";

// The capture's ratio of physical to logical pixels: the captured image's width over the logical width
// of the monitor area the overlay covers; 1.0 when that width is not above 0.
double capture_scale(std::uint32_t image_width, double logical_width);

// The fields of the "ocr" log line.
core::OpsFields ocr_log_fields(std::size_t lines, std::uint64_t ms, std::uint32_t width, std::uint32_t height, double scale);

// The reply of `ocr_languages`: {"available","missing","error"}.
std::string languages_json(const Result<std::vector<std::string>>& installed);

Result<core::Reply> recognize_text(core::CommandContext& ctx, Recognizer& recognizer);

// The text finished by the current text layout and punctuation settings (under the settings lock).
std::string process_text_by_settings(core::App& app, std::string_view text);

// Attaches the five commands to `registry`; recognition runs through `recognizer`.
Status add_ocr_commands(core::CommandRegistry& registry, Recognizer& recognizer);

}  // namespace tovenix::ocr
