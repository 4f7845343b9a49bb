#include "record/mp4_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "played_picture.h"

namespace tovenix::record {
namespace {

// What FFmpeg's demuxer and decoders find in a written file.
struct ReadBack {
  std::string video_codec, audio_codec;
  int width = 0, height = 0;
  AVRational frame_rate{0, 1};
  int sample_rate = 0, channels = 0;
  int video_frames = 0;
  double video_seconds = 0, audio_seconds = 0;
  double first_luma = -1;  // mean luma of the first decoded frame
  std::vector<double> video_times;  // each picture's presentation time in seconds, in time order
  double audio_start = 0;           // where the sound's first packet starts, in seconds
};

ReadBack read_back(const std::string& path) {
  ReadBack r;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return r;
  avformat_find_stream_info(format, nullptr);
  AVCodecContext* decoder = nullptr;
  int video_index = -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* st = format->streams[i];
    const AVCodecParameters* par = st->codecpar;
    const double seconds = st->duration > 0 ? st->duration * av_q2d(st->time_base) : 0;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      r.video_codec = avcodec_get_name(par->codec_id);
      r.width = par->width, r.height = par->height;
      r.frame_rate = st->avg_frame_rate;
      r.video_seconds = seconds;
      video_index = static_cast<int>(i);
      const AVCodec* codec = avcodec_find_decoder(par->codec_id);
      decoder = avcodec_alloc_context3(codec);
      avcodec_parameters_to_context(decoder, par);
      avcodec_open2(decoder, codec, nullptr);
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      r.audio_codec = avcodec_get_name(par->codec_id);
      r.sample_rate = par->sample_rate;
      r.channels = par->ch_layout.nb_channels;
      r.audio_seconds = seconds;
      if (st->start_time != AV_NOPTS_VALUE) r.audio_start = st->start_time * av_q2d(st->time_base);
    }
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto take_frames = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      if (r.video_frames++ == 0) {
        double sum = 0;
        for (int y = 0; y < frame->height; ++y)
          for (int x = 0; x < frame->width; ++x) sum += frame->data[0][y * frame->linesize[0] + x];
        r.first_luma = sum / (frame->width * frame->height);
      }
    }
  };
  while (decoder && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == video_index) {
      r.video_times.push_back(packet->pts * av_q2d(format->streams[video_index]->time_base));
      avcodec_send_packet(decoder, packet);
      take_frames();
    }
    av_packet_unref(packet);
  }
  if (decoder) {
    avcodec_send_packet(decoder, nullptr);
    take_frames();
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  std::sort(r.video_times.begin(), r.video_times.end());
  return r;
}

class Mp4WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("tovenix-mp4-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }

  static TimedFrame grey(double time_ms, std::uint8_t level, std::uint32_t w = 165, std::uint32_t h = 97) {
    TimedFrame f{{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, level)}, MediaTime::from_ms_double(time_ms)};
    for (std::size_t i = 3; i < f.picture.pixels.size(); i += 4) f.picture.pixels[i] = 0;  // alpha is dropped
    return f;
  }
  static PcmPacket tone(double time_ms, std::size_t frames, double hz = 1000) {
    PcmPacket p{{}, MediaTime::from_ms_double(time_ms), 0};
    for (std::size_t i = 0; i < frames; ++i) {
      const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * hz * i / 48000.0));
      for (int c = 0; c < 2; ++c) {
        p.bytes.push_back(static_cast<std::uint8_t>(v & 0xff));
        p.bytes.push_back(static_cast<std::uint8_t>((static_cast<std::uint16_t>(v) >> 8) & 0xff));
      }
    }
    return p;
  }

  std::filesystem::path dir_;
};

TEST(Mp4WriterShape, EvenSizesRatesAndBitrates) {
  EXPECT_EQ(even_size(1366), 1366u);
  EXPECT_EQ(even_size(1365), 1366u);
  EXPECT_EQ(even_size(767), 768u);
  EXPECT_EQ(effective_fps(0), 1u);
  EXPECT_EQ(effective_fps(500), 240u);
  EXPECT_EQ(video_bitrate(30, 100, 100), 1'000'000u);
  EXPECT_EQ(video_bitrate(60, 3840, 2160), 40'000'000u);
  EXPECT_EQ(video_bitrate(30, 1920, 1080), 9'331'200u);
}

TEST_F(Mp4WriterTest, RefusesBadSetupsAndFrames) {
  auto eight_bit = open_mp4_writer({path("a.mp4"), AudioFormat{48000, 2, 8}, 100, 100, 30});
  ASSERT_FALSE(eight_bit);
  EXPECT_EQ(eight_bit.error(), "The audio format is not supported by this writer.");
  auto tiny = open_mp4_writer({path("b.mp4"), std::nullopt, 1, 100, 30});
  ASSERT_FALSE(tiny);
  EXPECT_EQ(tiny.error(), "The video frame is too small.");

  auto writer = open_mp4_writer({path("c.mp4"), std::nullopt, 165, 97, 30});
  ASSERT_TRUE(writer) << writer.error();
  auto resized = (*writer)->write_mp4_video_frame(grey(0, 9, 164, 97));
  ASSERT_FALSE(resized);
  EXPECT_EQ(resized.error(), "The video frame changed size: 165x97 \u2192 164x97.");
  TimedFrame short_frame = grey(0, 9);
  short_frame.picture.pixels.pop_back();
  EXPECT_EQ((*writer)->write_mp4_video_frame(short_frame).error(), "The video frame is shorter than its declared size.");
  auto empty = finish_mp4_writer(std::move(*writer), MediaTime::from_ms(1000));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "No video frames were captured.");
  EXPECT_FALSE(std::filesystem::exists(path("c.mp4")));
}

TEST_F(Mp4WriterTest, RoundTripKeepsSizeRateDurationAndBothTracks) {
  auto writer = open_mp4_writer({path("rt.mp4"), AudioFormat{}, 165, 97, 30});
  ASSERT_TRUE(writer) << writer.error();
  // Frames at 0, 33 and 120 ms take slots 0, 1 and 4 (2 and 3 repeat slot 1); two frames that both
  // round to slot 5 take 5 and 6.
  for (double t : {0.0, 33.0, 120.0, 166.0, 167.0}) ASSERT_TRUE((*writer)->write_mp4_video_frame(grey(t, 200)));
  EXPECT_EQ((*writer)->duplicates(), 2u);
  for (int k = 7; k < 60; ++k) ASSERT_TRUE((*writer)->write_mp4_video_frame(grey(k * 1000.0 / 30, 200)));
  // Audio: 10 ms of silence before the first packet, a packet 0.4 ms late of the position needs none,
  // an overlap of 5 ms loses its first 240 frames, a packet wholly in the past is dropped.
  ASSERT_TRUE((*writer)->write_mp4_audio(tone(10, 48000)));
  ASSERT_TRUE((*writer)->write_mp4_audio(tone(1010.4, 4800)));
  ASSERT_TRUE((*writer)->write_mp4_audio(tone(1105.4, 4800)));
  ASSERT_TRUE((*writer)->write_mp4_audio(tone(0, 480)));
  ASSERT_TRUE((*writer)->write_mp4_audio(PcmPacket{{1, 2, 3}, MediaTime::from_ms(2000), 0}));  // shorter than a frame
  auto summary = finish_mp4_writer(std::move(*writer), MediaTime::from_ms(3000));
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->frames, 58u);
  EXPECT_EQ(summary->duplicates, 2u + 30u);  // the finish repeats the last frame up to 3 s
  EXPECT_EQ(summary->duration, MediaTime::from_ms(3000));
  EXPECT_EQ(summary->audio_chunks, 3u);
  EXPECT_NEAR(summary->silence.ms(), 10 + (3000 - 1205.4), 1000.0 / 48000);  // whole frames
  EXPECT_NEAR(summary->audio.ms(), 3000, 0.5);
  EXPECT_EQ(summary->encoded_width, 166u);
  EXPECT_EQ(summary->encoded_height, 98u);
  EXPECT_GT(summary->file_bytes, 0u);

  const ReadBack r = read_back(path("rt.mp4"));
  EXPECT_EQ(r.video_codec, "h264");
  EXPECT_EQ(r.audio_codec, "aac");
  EXPECT_EQ(r.width, 166);
  EXPECT_EQ(r.height, 98);
  EXPECT_EQ(r.frame_rate.num, 30);
  EXPECT_EQ(r.frame_rate.den, 1);
  EXPECT_EQ(r.sample_rate, 48000);
  EXPECT_EQ(r.channels, 2);
  // Every frame is in the file, the encoder's delayed ones included.
  EXPECT_EQ(r.video_frames, 90);
  EXPECT_NEAR(r.video_seconds, 3.0, 0.04);
  EXPECT_NEAR(r.audio_seconds, 3.0, 0.05);
  // Grey 200 in full range is about 188 in video range.
  EXPECT_NEAR(r.first_luma, 188, 6);
}

// A recording's file on disk while it is written is what a killed program leaves behind: a copy taken
// part-way through must play up to about its last second.
TEST_F(Mp4WriterTest, RecordingCutShortPlaysUpToItsLastSecond) {
  Mp4WriterSetup setup{path("live.mp4"), AudioFormat{}, 165, 97, 10};
  setup.fragmented = true;
  auto writer = open_mp4_writer(setup);
  ASSERT_TRUE(writer) << writer.error();
  for (int k = 0; k < 45; ++k) {
    ASSERT_TRUE((*writer)->write_mp4_video_frame(grey(k * 100.0, 200)));
    ASSERT_TRUE((*writer)->write_mp4_audio(tone(k * 100.0, 4800)));
  }
  std::filesystem::copy_file(path("live.mp4"), path("killed.mp4"));
  drop_mp4_writer(std::move(*writer));

  const ReadBack r = read_back(path("killed.mp4"));
  EXPECT_EQ(r.video_codec, "h264");
  EXPECT_EQ(r.audio_codec, "aac");
  // 4.5 s were handed over; the fragment under way and the encoder's look-ahead are not on disk yet.
  EXPECT_GE(r.video_frames, 30);
  EXPECT_LE(r.video_frames, 45);
  EXPECT_NEAR(r.first_luma, 188, 6);
}

// The same recording finished normally keeps its length, so the page and the exports read it as before.
TEST_F(Mp4WriterTest, FragmentedRecordingFinishesWhole) {
  Mp4WriterSetup setup{path("whole.mp4"), AudioFormat{}, 165, 97, 30};
  setup.fragmented = true;
  auto writer = open_mp4_writer(setup);
  ASSERT_TRUE(writer) << writer.error();
  for (int k = 0; k < 60; ++k) ASSERT_TRUE((*writer)->write_mp4_video_frame(grey(k * 1000.0 / 30, 200)));
  ASSERT_TRUE((*writer)->write_mp4_audio(tone(0, 96000)));
  auto summary = finish_mp4_writer(std::move(*writer), MediaTime::from_ms(3000));
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_FALSE(summary->cut_short);
  const ReadBack r = read_back(path("whole.mp4"));
  EXPECT_EQ(r.video_frames, 90);
  EXPECT_NEAR(r.video_seconds, 3.0, 0.04);
  // A fragment carries no edit list, so the encoder's priming frames count too (up to 3 AAC frames).
  EXPECT_NEAR(r.audio_seconds, 3.0, 0.07);
}

// Each picture of a fragmented recording shows at its own frame time, and the sound's first sample
// plays at 0: the AAC encoder's priming samples lie before the start and are skipped, instead of
// pushing every picture after the first late by their length.
TEST_F(Mp4WriterTest, FragmentedRecordingKeepsEveryFrameOnItsTime) {
  Mp4WriterSetup setup{path("timed.mp4"), AudioFormat{}, 165, 97, 30};
  setup.fragmented = true;
  auto writer = open_mp4_writer(setup);
  ASSERT_TRUE(writer) << writer.error();
  for (int k = 0; k < 60; ++k) {
    ASSERT_TRUE((*writer)->write_mp4_video_frame(grey(k * 1000.0 / 30, 200)));
    ASSERT_TRUE((*writer)->write_mp4_audio(tone(k * 1000.0 / 30, 1600)));
  }
  ASSERT_TRUE(finish_mp4_writer(std::move(*writer), MediaTime::from_ms(2000)));
  const ReadBack r = read_back(path("timed.mp4"));
  ASSERT_EQ(r.video_times.size(), 60u);
  for (std::size_t k = 0; k < r.video_times.size(); ++k) EXPECT_NEAR(r.video_times[k], k / 30.0, 0.001) << "frame " << k;
  EXPECT_NEAR(r.audio_start, -1024.0 / 48000, 0.001);
}

using testing::first_picture_as_played;
using testing::PlayerView;

TEST_F(Mp4WriterTest, ScreenColoursComeBackThroughAPlayer) {
  constexpr std::uint32_t w = 1280, h = 720;
  TimedFrame frame{{w, h, testing::colour_bands(w, h)}, {}};
  auto writer = open_mp4_writer({path("colours.mp4"), std::nullopt, w, h, 30});
  ASSERT_TRUE(writer) << writer.error();
  for (int k = 0; k < 3; ++k) {
    frame.time = from_ticks(k, frame_base(30));
    ASSERT_TRUE((*writer)->write_mp4_video_frame(frame));
  }
  ASSERT_TRUE(finish_mp4_writer(std::move(*writer), MediaTime::from_ms(100)));

  const PlayerView view = first_picture_as_played(path("colours.mp4"));
  ASSERT_FALSE(view.rgba.empty());
  EXPECT_EQ(view.declared, AVCOL_SPC_BT709);
  EXPECT_EQ(view.primaries, AVCOL_PRI_BT709);
  EXPECT_EQ(view.transfer, AVCOL_TRC_BT709);
  testing::expect_colour_bands(view, static_cast<int>(w), static_cast<int>(h), 4);
}

}  // namespace
}  // namespace tovenix::record
