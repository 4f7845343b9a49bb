#pragma once
// The first picture of a video file as a player shows it: YUV turned back into RGB with the matrix the
// stream declares, or for a stream that declares none, BT.709 (what browsers and desktop players assume
// for HD).

#include <gtest/gtest.h>

#include <algorithm>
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

// Four bands across an HD frame, in the colours a screen shows most: green, red, blue and a light grey.
inline constexpr std::uint8_t kColourBands[4][3] = {{0, 200, 0}, {220, 30, 30}, {20, 40, 230}, {235, 235, 235}};

// Opaque RGBA pixels of `width` x `height` showing the four bands side by side.
inline std::vector<std::uint8_t> colour_bands(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4, 255);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      std::copy_n(kColourBands[x * 4 / width], 3, &pixels[(std::size_t{y} * width + x) * 4]);
  return pixels;
}

// Each band's middle, as the player shows it, is its colour to within `tolerance` per channel.
inline void expect_colour_bands(const PlayerView& view, int width, int height, int tolerance) {
  for (int band = 0; band < 4; ++band) {
    const std::uint8_t* shown = view.at(width * band / 4 + width / 8, height / 2);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(shown[c], kColourBands[band][c], tolerance) << "band " << band << " channel " << c;
    }
  }
}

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
