#pragma once
// libvpx's description of an error, with the codec's own detail when it gives one.

#include <vpx/vpx_codec.h>

#include <string>

namespace tovenix::record {

std::string vpx_text(vpx_codec_ctx_t* codec, vpx_codec_err_t code);

}  // namespace tovenix::record
