/*
 * A null `codec` gives only the general text for the code; an empty detail adds no parentheses.
 */
#include "record/webm/vpx_text.h"

namespace tovenix::record {

std::string vpx_text(vpx_codec_ctx_t* codec, vpx_codec_err_t code) {
  const char* detail = codec ? vpx_codec_error_detail(codec) : nullptr;
  std::string text = vpx_codec_err_to_string(code);
  if (detail && *detail) text += " (" + std::string(detail) + ")";
  return text;
}

}  // namespace tovenix::record
