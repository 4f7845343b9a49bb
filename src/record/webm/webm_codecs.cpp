/*
 * Turns pictures into VP9 packets with libvpx and sound into Opus packets, and decodes the packets
 * again as they are made. Vp9Stream passes each packet to a Vp9DecodeBack on another thread, so a
 * bad packet may surface only at a later frame or in `finish_vp9_stream`, which has to be called
 * after the last frame to learn the outcome of the rest. OpusStream decodes within the same
 * `encode` call. Either stream gives one packet per frame or an error.
 */
#include "record/webm/webm_codecs.h"

#include <opus/opus.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

extern "C" {
#include <libavutil/cpu.h>
}

#include <algorithm>
#include <cmath>

#include "record/webm/vp9_decode_back.h"
#include "record/webm/vpx_text.h"

namespace tovenix::record {
namespace {

// The frame's planes as the encoder's picture, without a copy: the encoder copies the picture into its
// own buffers before `vpx_codec_encode` returns.
vpx_image_t wrap_planes(const I420Frame& frame) {
  vpx_image_t image{};
  // The wrap assumes one contiguous buffer from the luma pointer on, so the chroma pointers and
  // the strides are then set to the frame's three separate planes, whose rows have no padding.
  vpx_img_wrap(&image, VPX_IMG_FMT_I420, frame.width, frame.height, 1, const_cast<std::uint8_t*>(frame.y.data()));
  image.planes[VPX_PLANE_U] = const_cast<std::uint8_t*>(frame.u.data());
  image.planes[VPX_PLANE_V] = const_cast<std::uint8_t*>(frame.v.data());
  image.stride[VPX_PLANE_Y] = static_cast<int>(frame.width);
  image.stride[VPX_PLANE_U] = image.stride[VPX_PLANE_V] = static_cast<int>(frame.width / 2);
  return image;
}

// With too short a plane the encoder would read past its end. At 1920x1080 luma needs 2,073,600
// bytes and each chroma plane a quarter of that, 518,400; the quarter is exact for even sizes.
bool planes_complete(const I420Frame& frame) {
  const std::size_t luma = std::size_t{frame.width} * frame.height, chroma = luma / 4;
  return frame.y.size() >= luma && frame.u.size() >= chroma && frame.v.size() >= chroma;
}

constexpr unsigned long kGoodQuality = VPX_DL_GOOD_QUALITY;

}  // namespace

struct Vp9Stream::State {
  vpx_codec_ctx_t encoder{};
  bool encoder_open = false;
  std::unique_ptr<Vp9DecodeBack> check;
  std::uint32_t width = 0, height = 0;
  // Also the next frame's timestamp: one tick of the time base is one frame.
  std::int64_t submitted = 0;
  std::uint64_t received = 0;

  ~State() {
    // Dropping the check discards its queued packets and joins its thread.
    check.reset();
    if (encoder_open) vpx_codec_destroy(&encoder);
  }
};

Vp9Stream::Vp9Stream(std::unique_ptr<State> state) : state_(std::move(state)) {}
Vp9Stream::~Vp9Stream() = default;

Result<std::unique_ptr<Vp9Stream>> Vp9Stream::open(std::uint32_t width, std::uint32_t height, double rate) {
  auto s = std::make_unique<State>();
  s->width = width;
  s->height = height;
  vpx_codec_enc_cfg_t cfg;
  vpx_codec_err_t code = vpx_codec_enc_config_default(vpx_codec_vp9_cx(), &cfg, 0);
  if (code != VPX_CODEC_OK) return fail("Could not start the WebM encoder: " + vpx_text(nullptr, code));
  // The processors this process may run on (its affinity), not every one the machine has: threads
  // beyond those only take turns on the same cores.
  cfg.g_threads = static_cast<unsigned>(std::max(av_cpu_count(), 1));
  cfg.g_profile = 0;
  cfg.g_w = width;
  cfg.g_h = height;
  // One tick lasts one frame: at 29.97 frames a second it is 1000/29970 s. The lower limit of 1
  // keeps a tiny rate from giving a zero denominator.
  cfg.g_timebase.num = 1000;
  cfg.g_timebase.den = static_cast<int>(std::max<long long>(std::llround(rate * 1000), 1));
  cfg.g_error_resilient = 0;
  // A larger lag would let the encoder hold frames back, while `encode_vp9_frame` fails when a
  // call yields no packet.
  cfg.g_lag_in_frames = 1;
  cfg.rc_end_usage = VPX_VBR;
  cfg.rc_target_bitrate = webm_target_kbps(width, height);
  cfg.rc_min_quantizer = 0;
  cfg.rc_max_quantizer = 63;
  // Allows at most about two seconds between keyframes: 29.97 frames a second gives 60 frames.
  cfg.kf_max_dist = static_cast<unsigned>(std::max<long long>(std::llround(2 * rate), 1));
  code = vpx_codec_enc_init(&s->encoder, vpx_codec_vp9_cx(), &cfg, 0);
  if (code != VPX_CODEC_OK) return fail("Could not start the WebM encoder: " + vpx_text(&s->encoder, code));
  s->encoder_open = true;
  // The pictures are BT.601 studio range (rgba_to_i420): the stream says so, or a player would take HD
  // for BT.709 and shift every colour.
  for (auto [control, value] : {std::pair{VP8E_SET_CQ_LEVEL, 10}, {VP8E_SET_CPUUSED, 5}, {VP9E_SET_TUNE_CONTENT, 1},
                                {VP9E_SET_COLOR_SPACE, static_cast<int>(VPX_CS_BT_601)},
                                {VP9E_SET_COLOR_RANGE, static_cast<int>(VPX_CR_STUDIO_RANGE)}}) {
    // The underscored function takes the control as a run-time value; the `vpx_codec_control`
    // macro is made for a control name spelled out at the call.
    code = vpx_codec_control_(&s->encoder, control, value);
    if (code != VPX_CODEC_OK) return fail("Could not start the WebM encoder: " + vpx_text(&s->encoder, code));
  }
  auto check = Vp9DecodeBack::open(width, height);
  if (!check) return fail(check.error());
  s->check = std::move(*check);
  return std::unique_ptr<Vp9Stream>(new Vp9Stream(std::move(s)));
}

Result<EncodedPacket> Vp9Stream::encode_vp9_frame(const I420Frame& frame) {
  State& s = *state_;
  if (frame.width != s.width || frame.height != s.height)
    return fail("The WebM encoder refused a frame: the picture is " + std::to_string(frame.width) + "x" +
                std::to_string(frame.height) + ", the stream " + std::to_string(s.width) + "x" +
                std::to_string(s.height) + ".");
  if (!planes_complete(frame)) return fail("The WebM encoder refused a frame: the picture is incomplete.");
  const vpx_image_t image = wrap_planes(frame);
  // `check_webm_summary` turns down a file whose first video block is not a keyframe.
  const vpx_enc_frame_flags_t flags = s.submitted == 0 ? VPX_EFLAG_FORCE_KF : 0;
  vpx_codec_err_t code = vpx_codec_encode(&s.encoder, &image, s.submitted, 1, flags, kGoodQuality);
  if (code != VPX_CODEC_OK) return fail("The WebM encoder refused a frame: " + vpx_text(&s.encoder, code));
  ++s.submitted;

  std::optional<EncodedPacket> packet;
  vpx_codec_iter_t iter = nullptr;
  while (const vpx_codec_cx_pkt_t* out = vpx_codec_get_cx_data(&s.encoder, &iter)) {
    if (out->kind != VPX_CODEC_CX_FRAME_PKT) continue;
    if (packet) return fail("The WebM encoder returned extra frames.");
    // The bytes lie in the encoder's own buffer, which later calls may reuse, so they are copied
    // into the packet.
    const auto* bytes = static_cast<const std::uint8_t*>(out->data.frame.buf);
    packet = EncodedPacket{{bytes, bytes + out->data.frame.sz}, (out->data.frame.flags & VPX_FRAME_IS_KEY) != 0};
  }
  if (!packet) return fail("The WebM encoder gave back nothing.");
  ++s.received;

  // Waits while the check's queue is full, and a failure reported here belongs to an earlier
  // packet, not this one.
  if (auto queued = s.check->submit(packet->bytes); !queued) return fail(queued.error());
  return std::move(*packet);
}

Status Vp9Stream::finish_vp9_stream() {
  State& s = *state_;
  // A null picture flushes the encoder. Every accepted frame has already given its packet, so a
  // frame coming out now is one that no caller received.
  vpx_codec_err_t code = vpx_codec_encode(&s.encoder, nullptr, -1, 0, 0, VPX_DL_REALTIME);
  if (code != VPX_CODEC_OK) return fail("The WebM encoder could not finish: " + vpx_text(&s.encoder, code));
  vpx_codec_iter_t iter = nullptr;
  while (const vpx_codec_cx_pkt_t* out = vpx_codec_get_cx_data(&s.encoder, &iter)) {
    if (out->kind == VPX_CODEC_CX_FRAME_PKT) return fail("The WebM encoder held frames back.");
  }
  auto decoded = s.check->finish();
  if (!decoded) return fail(decoded.error());
  // The check fails a packet that gives no picture, so equal totals mean that each packet gave
  // exactly one.
  if (*decoded != s.received) return fail("The WebM picture did not come back whole.");
  return {};
}

struct OpusStream::State {
  OpusEncoder* encoder = nullptr;
  OpusDecoder* decoder = nullptr;
  // Reused by every `encode` call; the caller gets a copy of the bytes written.
  std::vector<std::uint8_t> packet = std::vector<std::uint8_t>(4000);
  std::vector<std::int16_t> decoded;
  ~State() {
    if (encoder) opus_encoder_destroy(encoder);
    if (decoder) opus_decoder_destroy(decoder);
  }
};

OpusStream::OpusStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
OpusStream::~OpusStream() = default;

Result<std::unique_ptr<OpusStream>> OpusStream::open() {
  auto s = std::make_unique<State>();
  int code = OPUS_OK;
  s->encoder = opus_encoder_create(48000, 2, OPUS_APPLICATION_AUDIO, &code);
  auto refused = [](int error) { return fail("Could not start the WebM sound encoder: " + std::string(opus_strerror(error))); };
  if (code != OPUS_OK || !s->encoder) return refused(code);
  if ((code = opus_encoder_ctl(s->encoder, OPUS_SET_BITRATE(96000))) != OPUS_OK) return refused(code);
  if ((code = opus_encoder_ctl(s->encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_MUSIC))) != OPUS_OK) return refused(code);
  if ((code = opus_encoder_ctl(s->encoder, OPUS_SET_LSB_DEPTH(16))) != OPUS_OK) return refused(code);
  // The delay in samples that the encoder adds at the start of the stream; it is kept in
  // `pre_skip_`, clamped to fit 16 bits.
  opus_int32 lookahead = 0;
  if ((code = opus_encoder_ctl(s->encoder, OPUS_GET_LOOKAHEAD(&lookahead))) != OPUS_OK) return refused(code);
  s->decoder = opus_decoder_create(48000, 2, &code);
  if (code != OPUS_OK || !s->decoder)
    return fail("Could not start the WebM sound check: " + std::string(opus_strerror(code)));
  std::unique_ptr<OpusStream> stream(new OpusStream(std::move(s)));
  stream->pre_skip_ = static_cast<std::uint16_t>(std::clamp<opus_int32>(lookahead, 0, 65535));
  return stream;
}

Result<std::vector<std::uint8_t>> OpusStream::encode(std::span<const std::int16_t> samples) {
  State& s = *state_;
  if (samples.size() != kInterleaved) return fail("The WebM sound encoder refused a frame: wrong frame size.");
  const opus_int32 size = opus_encode(s.encoder, samples.data(), static_cast<int>(kFrameSamples), s.packet.data(),
                                      static_cast<opus_int32>(s.packet.size()));
  // A negative size is an error code, so it is tested before the cast to an unsigned type below.
  if (size < 0) return fail("The WebM sound encoder refused a frame: " + std::string(opus_strerror(size)));
  if (static_cast<std::size_t>(size) > s.packet.size())
    return fail("The WebM sound encoder refused a frame: " + std::string(opus_strerror(OPUS_BUFFER_TOO_SMALL)));
  // The packet itself says how many samples per channel it holds, which sizes the buffer before
  // decoding: 960 samples are 1920 stereo values. The decoder keeps state between packets, so they
  // have to be decoded in order.
  const int announced = opus_decoder_get_nb_samples(s.decoder, s.packet.data(), size);
  if (announced < 0) return fail("The WebM sound did not decode back: " + std::string(opus_strerror(announced)));
  s.decoded.resize(static_cast<std::size_t>(announced) * 2);
  const int got = opus_decode(s.decoder, s.packet.data(), size, s.decoded.data(), announced, 0);
  if (got < 0) return fail("The WebM sound did not decode back: " + std::string(opus_strerror(got)));
  if (got > announced) return fail("The WebM sound did not decode back: " + std::string(opus_strerror(OPUS_INTERNAL_ERROR)));
  if (got == 0) return fail("The WebM sound did not decode back.");
  // Both totals grow only after a packet has decoded; the frames are samples per channel.
  ++decoded_packets_;
  decoded_frames_ += static_cast<std::uint64_t>(got);
  return std::vector<std::uint8_t>(s.packet.begin(), s.packet.begin() + size);
}

}  // namespace tovenix::record
