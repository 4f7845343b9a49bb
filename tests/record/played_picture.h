#pragma once
// The first picture of a video file as a player shows it: YUV turned back into RGB with the matrix the
// stream declares, or for a stream that declares none, BT.709 (what browsers and desktop players assume
// for HD).

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace tovenix::record::testing {

struct PlayerView {
  AVColorSpace declared = AVCOL_SPC_UNSPECIFIED;
  AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  std::vector<std::uint8_t> rgba;
  int width = 0;
  const std::uint8_t* at(int x, int y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }
};

inline PlayerView first_picture_as_played(const std::string& path) {
  PlayerView view;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return view;
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodecParameters* par = format->streams[index]->codecpar;
  view.declared = par->color_space;
  view.primaries = par->color_primaries;
  view.transfer = par->color_trc;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, par);
  avcodec_open2(decoder, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool got = false;
  while (!got && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) {
      avcodec_send_packet(decoder, packet);
      got = avcodec_receive_frame(decoder, frame) == 0;
    }
    av_packet_unref(packet);
  }
  if (!got) {
    avcodec_send_packet(decoder, nullptr);
    got = avcodec_receive_frame(decoder, frame) == 0;
  }
  if (got) {
    view.width = frame->width;
    view.rgba.resize(std::size_t(frame->width) * frame->height * 4);
    SwsContext* scale = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr,
                                       nullptr);
    const int space = view.declared == AVCOL_SPC_UNSPECIFIED ? AVCOL_SPC_BT709 : view.declared;
    const int* matrix = sws_getCoefficients(space);
    sws_setColorspaceDetails(scale, matrix, frame->color_range == AVCOL_RANGE_JPEG, matrix, 1, 0, 1 << 16, 1 << 16);
    std::uint8_t* planes[1] = {view.rgba.data()};
    const int strides[1] = {frame->width * 4};
    sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(scale);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return view;
}

}  // namespace tovenix::record::testing
