#pragma once
// The FFmpeg libraries' text for an error code, with the code itself, for errors and the log.

#include <string>

extern "C" {
#include <libavutil/error.h>
}

namespace tovenix::record {

inline std::string av_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return std::string(text) + " (" + std::to_string(code) + ")";
}

}  // namespace tovenix::record
