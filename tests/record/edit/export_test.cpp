/*
 * Exports small recordings to GIF, MP4 and WebM and reads the results back, largely with other
 * programs such as ffprobe, gifsicle and mkvinfo, so that a mistake shared by the writer and its
 * own reader still shows. The fixture makes a recording before each test; tests that need another
 * shape overwrite it at the same path before they export. One folder serves as source, destination
 * and root for working copies, so a single walk through it finds whatever an export left behind.
 * Failures and cancels are held to the same rule, and must leave an earlier file at the
 * destination unchanged.
 */
#include "record/export/export_recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <tuple>

#include "record/export/gif_export.h"
#include "record/mp4_reader.h"
#include "../played_picture.h"
#include "recording_fixture.h"

namespace tovenix::record {
namespace {

namespace fs = std::filesystem;
using testing::quoted;
using testing::RecordingShape;
using testing::run_reader;

// A file that cannot be opened reads as an empty string, so a comparison with the expected text
// also fails when the file has been deleted.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Answers -1 when ffprobe prints nothing, a value no expected duration comes near. std::stod stops
// at the line end after the number.
double probe_number(const fs::path& file, const std::string& entries) {
  const std::string out =
      run_reader("ffprobe -v error -show_entries " + entries + " -of default=nw=1:nk=1 " + quoted(file));
  return out.empty() ? -1 : std::stod(out);
}

class ExportTest : public ::testing::Test {
 protected:
  // 30 frames at 10 frames a second: 3 seconds with sound. Frame k is shown from k / 10 s, which
  // is how the tests below turn times into frame numbers.
  void SetUp() override { testing::make_recording(source(), RecordingShape{64, 48, 10, 30, true}); }
  fs::path source() const { return dir_.path() / "tovenix-recording.mp4"; }
  fs::path out(const char* name) const { return dir_.path() / name; }
  // The format argument decides what is written, not the ending of `name`. The last argument is
  // the root for working copies, set to the folder that expect_no_leftovers searches.
  Result<double> run(const char* name, double start, double end, const std::string& format) {
    return export_recording({source(), out(name), start, end, format}, dir_.path());
  }
  // Nothing but the recording and the files the test asked for: no working copy, no staged file.
  void expect_no_leftovers() const {
    // The walk goes into subfolders because working copies are kept in one below the root, not
    // beside the recording.
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find("tovenix-export-"), std::string::npos) << name;
      EXPECT_EQ(name.find(".tovenix-tmp-"), std::string::npos) << name;
    }
  }
  tovenix::testing::TempDir dir_;
};

TEST(ClampTrimRange, KeepsAtLeastATenthOfASecondInsideTheRecording) {
  struct Case {
    double start, end, total, want_start, want_end;
  };
  const double nan = std::nan("");
  // With a total of 5, a start of 4.95 moves back to 4.9 to leave a tenth of a second, and a range
  // of 2 to 1 becomes 2 to 2.1. A start that is not a number counts as 0 and such an end as the
  // total. A total that is negative or not a number gives 0 to 0, the one case besides a very
  // short recording where the tenth is not kept.
  const Case cases[] = {
      {4.95, 10, 5, 4.9, 5.0}, {2, 1, 5, 2, 2.1},    {nan, 3, 5, 0, 3}, {1, 2, 0.05, 0, 0.05},
      {1, 2, nan, 0, 0},       {1, 2, -3, 0, 0},     {9.95, 3, 10, 9.9, 10}, {1, nan, 5, 1, 5},
      {-2, 1, 5, 0, 1},        {0, INFINITY, 5, 0, 5},
  };
  for (const Case& c : cases) {
    const auto [s, e] = clamp_trim_range(c.start, c.end, c.total);
    // Compared with a tiny tolerance because 0.1 has no exact binary form, so 5 - 0.1 need not
    // equal the literal 4.9.
    EXPECT_NEAR(s, c.want_start, 1e-12) << c.start << " " << c.end << " " << c.total;
    EXPECT_NEAR(e, c.want_end, 1e-12) << c.start << " " << c.end << " " << c.total;
  }
  // expect_no_leftovers searches for this prefix, so a change to the name must be made there too
  // or leftovers go unnoticed.
  EXPECT_EQ(export_working_name(1700000000123, 7), "tovenix-export-1700000000123-7.mp4");
}

TEST_F(ExportTest, GifOfARangeHasOneFrameEachTenthOfASecond) {
  auto seconds = run("clip.gif", 1.0, 2.0, "gif");
  ASSERT_TRUE(seconds) << seconds.error();
  // 10 fps source: frames at 1.0, 1.1 ... 2.0 s (the end is inclusive within half a millisecond).
  EXPECT_NEAR(*seconds, 1.1, 1e-9);
  const std::string info = run_reader("gifsicle --info " + quoted(out("clip.gif")));
  EXPECT_NE(info.find("11 images"), std::string::npos) << info;
  EXPECT_NE(info.find("logical screen 64x48"), std::string::npos) << info;
  EXPECT_NE(info.find("loop forever"), std::string::npos) << info;
  const std::regex delay("delay 0\\.10s");
  // Counts the delays one by one, so a single frame with a different delay brings the count below
  // 11.
  EXPECT_EQ(std::distance(std::sregex_iterator(info.begin(), info.end(), delay), std::sregex_iterator()), 11);
  // The project's own GIF check has to agree with gifsicle on the same file, since other tests
  // rely on it alone.
  const GifCheck check = check_gif_file(out("clip.gif"));
  EXPECT_TRUE(check.readable);
  EXPECT_EQ(check.frames, 11);
  expect_no_leftovers();
}

// The top-level boxes of an MP4 and its movie header's length in seconds (0 when it promises none).
struct MovieBoxes {
  // Types in file order with repeats kept, so both the position of a box and the number of its
  // kind can be checked.
  std::vector<std::string> top;
  // Stays -1 when no movie header is found or its time scale is zero, which keeps "not read" apart
  // from a stored length of 0.
  double movie_seconds = -1;
};

// Walks the top level only. Each box starts with a four-byte size and a four-byte type, and the
// size counts those eight bytes, so adding it to the position lands on the next box.
MovieBoxes read_movie_boxes(const fs::path& file) {
  const std::string bytes = file_text(file);
  // MP4 numbers are big-endian. The casts to unsigned char stop a byte of 0x80 or more from being
  // widened as a negative number, and a read past the end gives 0.
  const auto u32 = [&](std::size_t at) {
    return at + 4 <= bytes.size() ? (std::uint64_t{static_cast<unsigned char>(bytes[at])} << 24) |
                                        (std::uint64_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
                                        (std::uint64_t{static_cast<unsigned char>(bytes[at + 2])} << 8) |
                                        static_cast<unsigned char>(bytes[at + 3])
                                  : 0;
  };
  MovieBoxes found;
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    const std::uint64_t size = u32(at);
    // No box is smaller than its own header. Stopping here also keeps a size of 0 from looping on
    // the same position for ever.
    if (size < 8) break;
    const std::string type = bytes.substr(at + 4, 4);
    found.top.push_back(type);
    // Looks for the movie header as the first box inside "moov": its size is at at + 8 and its
    // type at at + 12.
    if (type == "moov" && bytes.substr(at + 12, 4) == "mvhd") {
      const std::size_t mvhd = at + 8;
      // The byte after the box header is the version. Version 1 stores times and length in 64
      // bits, version 0 in 32.
      const bool wide = bytes[mvhd + 8] == 1;
      // Skips the box header (8), version and flags (4) and two timestamps of 4 or 8 bytes each,
      // so the time scale is at mvhd + 20 in version 0 and at mvhd + 28 in version 1.
      const std::size_t scale_at = mvhd + 8 + 4 + (wide ? 16 : 8);
      const double scale = static_cast<double>(u32(scale_at));
      const std::uint64_t length = wide ? (u32(scale_at + 4) << 32 | u32(scale_at + 8)) : u32(scale_at + 4);
      // The length is in units of the time scale: 3000 at a scale of 1000 is 3 seconds.
      found.movie_seconds = scale > 0 ? static_cast<double>(length) / scale : -1;
    }
    at += size;
  }
  return found;
}

// A recording as the recorder writes it, in fragments, stopped at `stop_ms` on the page's clock: its
// frames fill the grid up to the stop and its sound runs to the stop (after the encoder's priming).
void make_fragmented_recording(const fs::path& path, std::uint32_t fps, double stop_ms) {
  // The cast rounds down: 3010 ms at 24 frames a second is 72.24, so 72 frames are written. They
  // end at 3.0 s, and the stop time given to finish_mp4_writer accounts for the rest.
  const RecordingShape shape{64, 48, fps, static_cast<int>(stop_ms * fps / 1000), true};
  Mp4WriterSetup setup{path.string(), AudioFormat{}, shape.width, shape.height, fps};
  setup.fragmented = true;
  auto writer = open_mp4_writer(setup);
  ASSERT_TRUE(writer) << writer.error();
  ASSERT_TRUE((*writer)->write_mp4_audio(testing::tone(0, stop_ms)));
  for (int k = 0; k < shape.frames; ++k) ASSERT_TRUE((*writer)->write_mp4_video_frame(testing::coloured_frame(k, shape)));
  ASSERT_TRUE(finish_mp4_writer(std::move(*writer), MediaTime::from_ms_double(stop_ms)));
}

// The video packets' sizes and times, as an independent reader lists them.
std::string video_packets(const fs::path& file) {
  // Sizes and times together act as a fingerprint: pictures encoded again would hardly keep the
  // same size in every packet.
  return run_reader("ffprobe -v error -select_streams v -show_entries packet=pts_time,size -of csv=p=0 " + quoted(file));
}

// An untrimmed take, whatever its rate and wherever its stop falls between frames, is the recording's
// own pictures and sound in a finished file: its index holds its real length, not the fragmented
// working file's "no length", and nothing is encoded again.
TEST_F(ExportTest, Mp4OfTheWholeRecordingIsItsOwnPacketsInAFinishedFile) {
  struct Case {
    std::uint32_t fps;
    double stop_ms;
  };
  // 3000 ms at 30 frames a second stops exactly on a frame boundary. The others stop inside a
  // frame, some early in it (72.24, 120.3) and some late (71.76, 90.6, 120.72).
  for (const Case c : {Case{24, 3010}, Case{24, 2990}, Case{30, 3000}, Case{30, 3020}, Case{60, 2005}, Case{60, 2012}}) {
    SCOPED_TRACE(std::to_string(c.fps) + " fps, stopped at " + std::to_string(c.stop_ms) + " ms");
    make_fragmented_recording(source(), c.fps, c.stop_ms);
    // The picture lasts to the end of the frame in which the stop falls: 72.24 rounds up to 73,
    // and 73 / 24 is about 3.042 s. Taking off 1e-9 keeps a product that should be exactly 90 from
    // becoming 91 through rounding.
    const double video_end = std::ceil(c.stop_ms * c.fps / 1000 - 1e-9) / c.fps;
    auto seconds = run("whole.mp4", 0, c.stop_ms / 1000, "mp4");
    ASSERT_TRUE(seconds) << seconds.error();
    EXPECT_NEAR(*seconds, video_end, 1e-3);
    const MovieBoxes boxes = read_movie_boxes(out("whole.mp4"));
    // "moof" boxes are the fragments of the live file; a finished file has a single index instead.
    EXPECT_EQ(std::count(boxes.top.begin(), boxes.top.end(), "moof"), 0);
    // The index comes first, so the file plays before it has fully arrived.
    ASSERT_GE(boxes.top.size(), 3u);
    EXPECT_EQ(boxes.top[1], "moov");
    // Looser than the check on the returned seconds, because the movie header covers the longest
    // track and the sound need not end exactly with the picture.
    EXPECT_NEAR(boxes.movie_seconds, video_end, 0.05);
    EXPECT_EQ(video_packets(out("whole.mp4")), video_packets(source()));
    EXPECT_EQ(run_reader("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + quoted(out("whole.mp4"))),
              "h264\naac\n");
    expect_no_leftovers();
  }
}

TEST_F(ExportTest, Mp4OfARangeIsEncodedAgainWithBothTracks) {
  auto seconds = run("part.mp4", 0.5, 1.5, "mp4");
  ASSERT_TRUE(seconds) << seconds.error();
  // An encoded MP4 lasts exactly end minus start. GIF and WebM ranges also count the frame at the
  // end, so they come out one frame longer.
  EXPECT_NEAR(*seconds, 1.0, 1e-6);
  // AAC sound comes in blocks of fixed length, so the file can run slightly past the range.
  EXPECT_NEAR(probe_number(out("part.mp4"), "format=duration"), 1.0, 0.06);
  const std::string streams =
      run_reader("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + quoted(out("part.mp4")));
  EXPECT_EQ(streams, "h264\naac\n");
  // Its first frame is the source's frame at 0.5 s.
  auto reader = open_mp4_video_reader(out("part.mp4").string());
  ASSERT_TRUE(reader);
  auto first = read_mp4_video_frame(**reader);
  ASSERT_TRUE(first && std::holds_alternative<DecodedFrame>(*first));
  const TimedFrame& frame = std::get<DecodedFrame>(*first).frame;
  // Times in the clip start again from zero rather than from the 0.5 s where it was cut.
  EXPECT_EQ(frame.time, MediaTime{});
  // Red value of the pixel in the middle: row 24, column 32, four bytes a pixel. At 10 frames a
  // second 0.5 s is frame 5, and the 8 levels of tolerance are for lossy encoding.
  EXPECT_NEAR(frame.picture.pixels[(24 * 64 + 32) * 4], testing::frame_colour(5)[0], 8);
  expect_no_leftovers();
}

TEST_F(ExportTest, Mp4OfASilentRecordingHasOnlyPicture) {
  // Replaces the fixture's recording with one without sound; the export must then leave the track
  // out and not write an empty one.
  testing::make_recording(source(), RecordingShape{64, 48, 10, 20, false});
  ASSERT_TRUE(run("quiet.mp4", 0.3, 1.2, "mp4"));
  const std::string streams =
      run_reader("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + quoted(out("quiet.mp4")));
  EXPECT_EQ(streams, "h264\n");
}

// A recording whose program was killed while it wrote: the live file as it stood, never finished.
// Everything up to its last whole second exports in every format.
TEST_F(ExportTest, ARecordingCutShortByAKillExportsInEveryFormat) {
  const RecordingShape shape{64, 48, 10, 45, true};
  Mp4WriterSetup setup{(dir_.path() / "live.mp4").string(), AudioFormat{}, shape.width, shape.height, shape.fps};
  setup.fragmented = true;
  auto writer = open_mp4_writer(setup);
  ASSERT_TRUE(writer) << writer.error();
  ASSERT_TRUE((*writer)->write_mp4_audio(testing::tone(0, 4500)));
  for (int k = 0; k < shape.frames; ++k) ASSERT_TRUE((*writer)->write_mp4_video_frame(testing::coloured_frame(k, shape)));
  // Copied while the writer is still open, so the copy is what a kill would leave. Dropping the
  // writer first could change the file. The overwrite is needed because SetUp has already put a
  // recording there.
  fs::copy_file(dir_.path() / "live.mp4", source(), fs::copy_options::overwrite_existing);
  drop_mp4_writer(std::move(*writer));
  fs::remove(dir_.path() / "live.mp4");

  for (const char* format : {"mp4", "webm", "gif"}) {
    const std::string name = std::string("cut.") + format;
    auto seconds = run(name.c_str(), 0.5, 2.5, format);
    ASSERT_TRUE(seconds) << format << ": " << seconds.error();
    // Wide enough for both ways of counting the end: 2.0 s for MP4 and 2.1 s for GIF and WebM,
    // which include the frame at 2.5 s.
    EXPECT_NEAR(*seconds, 2.0, 0.15) << format;
  }
  // The clip opens on the picture the cut-short file itself shows at 0.5 s.
  const auto red_at = [](const fs::path& file, double seconds) -> int {
    auto reader = open_mp4_video_reader(file.string());
    if (!reader) return -1;
    int red = -1;
    // Keeps the red of the latest frame that starts no later than the time asked for, which is the
    // one on screen then. The loop ends at a later frame, a read error or the end of the file, and
    // the answer is -1 if no frame came before that.
    while (auto frame = read_mp4_video_frame(**reader)) {
      const auto* decoded = std::get_if<DecodedFrame>(&*frame);
      if (!decoded || decoded->frame.time.seconds() > seconds + 1e-3) break;
      red = decoded->frame.picture.pixels[(24 * 64 + 32) * 4];
    }
    return red;
  };
  const int shown = red_at(source(), 0.5);
  // Without this check a source that could not be read would give -1, and a clip that also gave -1
  // would pass the comparison.
  ASSERT_GE(shown, 0);
  // Time 0 in the clip is 0.5 s in the source.
  EXPECT_NEAR(red_at(out("cut.mp4"), 0), shown, 8);
  EXPECT_EQ(run_reader("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + quoted(out("cut.mp4"))),
            "h264\naac\n");
  expect_no_leftovers();
}

TEST_F(ExportTest, WebmHasVp9AndOpusAndTheRangesLength) {
  auto seconds = run("clip.webm", 0.5, 2.5, "webm");
  ASSERT_TRUE(seconds) << seconds.error();
  // Frames at 0.5 ... 2.5 s (the end is inclusive within half a millisecond): the last one ends at 2.1 s.
  EXPECT_NEAR(*seconds, 2.1, 1e-6);
  const std::string info = run_reader("mkvinfo " + quoted(out("clip.webm")));
  EXPECT_NE(info.find("Codec ID: V_VP9"), std::string::npos) << info;
  EXPECT_NE(info.find("Codec ID: A_OPUS"), std::string::npos) << info;
  EXPECT_NE(info.find("Pixel width: 64"), std::string::npos) << info;
  EXPECT_NE(info.find("Writing application: Tovenix"), std::string::npos) << info;
  EXPECT_NE(info.find("Document type: webm"), std::string::npos) << info;
  EXPECT_NEAR(probe_number(out("clip.webm"), "format=duration"), 2.1, 0.03);
  const std::string frames = run_reader("ffprobe -v error -count_frames -select_streams v -show_entries "
                                        "stream=nb_read_frames -of csv=p=0 " + quoted(out("clip.webm")));
  // Counted by decoding: 0.5 to 2.5 in steps of a tenth is 21 frames, which matches the 2.1 s
  // above.
  EXPECT_EQ(frames, "21\n");
  expect_no_leftovers();
}

// Screen colours of an HD recording come back through a player of the WebM: the stream says which
// matrix its pictures were made with, so a player that would take BT.709 for untagged HD does not shift
// them.
TEST_F(ExportTest, WebmScreenColoursComeBackThroughAPlayer) {
  constexpr std::uint32_t w = 1280, h = 720;
  // One picture is used for all five frames, with only its time changed, so it does not matter
  // which of them a player shows first.
  TimedFrame frame{{w, h, testing::colour_bands(w, h)}, {}};
  auto writer = open_mp4_writer({source().string(), std::nullopt, w, h, 10});
  ASSERT_TRUE(writer) << writer.error();
  for (int k = 0; k < 5; ++k) {
    frame.time = from_ticks(k, frame_base(10));
    ASSERT_TRUE((*writer)->write_mp4_video_frame(frame));
  }
  // The fifth frame starts at 0.4 s; finishing at 500 ms gives it its full tenth of a second, so
  // the export up to 0.5 covers the whole recording.
  ASSERT_TRUE(finish_mp4_writer(std::move(*writer), MediaTime::from_ms(500)));
  ASSERT_TRUE(run("colours.webm", 0, 0.5, "webm"));

  const testing::PlayerView view = testing::first_picture_as_played(out("colours.webm").string());
  ASSERT_FALSE(view.rgba.empty());
  // Any declared matrix will do, as long as there is one; the colour comparison below then shows
  // whether it fits the pictures.
  EXPECT_NE(view.declared, AVCOL_SPC_UNSPECIFIED);
  EXPECT_EQ(view.primaries, AVCOL_PRI_BT709);
  EXPECT_EQ(view.transfer, AVCOL_TRC_BT709);
  testing::expect_colour_bands(view, static_cast<int>(w), static_cast<int>(h), 6);
}

TEST_F(ExportTest, WebmOfASilentRecordingHasNoSoundTrack) {
  testing::make_recording(source(), RecordingShape{65, 47, 10, 10, false});
  auto seconds = run("quiet.webm", 0, 1, "webm");
  ASSERT_TRUE(seconds) << seconds.error();
  const std::string streams =
      run_reader("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " + quoted(out("quiet.webm")));
  // The odd sides 65 and 47 are rounded up to even ones, 66 and 48. The single line also shows
  // that there is no sound stream.
  EXPECT_EQ(streams, "vp9,66,48\n");
}

TEST_F(ExportTest, FailuresLeaveTheDestinationAsItWas) {
  // An earlier file at the destination, so that a failing export which opened or cleared it too
  // soon would be noticed.
  std::ofstream(out("keep.gif")) << "earlier file";
  struct Case {
    const char* format;
    double start, end;
    const char* error;
  };
  // Format names are matched by exact case, so "GIF" is as unknown as "png". The range 5 to 6 is
  // not empty in itself but lies past the 3 seconds of the recording.
  const Case cases[] = {
      {"GIF", 0, 1, "That file type is not ready yet."},
      {"png", 0, 1, "That file type is not ready yet."},
      {"mp4", 2, 2, "The selected range is empty."},
      {"mp4", 5, 6, "The selected range is empty."},  // wholly after the recording
  };
  for (const Case& c : cases) {
    auto result = run("keep.gif", c.start, c.end, c.format);
    ASSERT_FALSE(result) << c.format;
    EXPECT_EQ(result.error(), c.error) << c.format;
    EXPECT_EQ(file_text(out("keep.gif")), "earlier file") << c.format;
  }
  // Removed only after the table, whose cases need the recording in place to reach their own
  // errors.
  fs::remove(source());
  auto gone = run("keep.gif", 0, 1, "gif");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "The recording is gone.");
  EXPECT_EQ(file_text(out("keep.gif")), "earlier file");
  expect_no_leftovers();
}

TEST_F(ExportTest, ALinkInPlaceOfTheRecordingIsRefused) {
  // The link points to a good recording, so the refusal can only come from its being a link. It
  // gets the same text as a missing file.
  fs::create_symlink(source(), out("link.mp4"));
  auto result = export_recording({out("link.mp4"), out("x.gif"), 0, 1, "gif"}, dir_.path());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The recording is gone.");
  EXPECT_FALSE(fs::exists(out("x.gif")));
}

TEST_F(ExportTest, ProgressRisesAndACancelStopsTheExport) {
  std::vector<double> seen;
  std::atomic<bool> cancelled{false};
  ExportWatch watch{[&](double f) { seen.push_back(f); }, &cancelled};
  auto done = export_recording({source(), out("p.webm"), 0, 3, "webm"}, dir_.path(), &watch);
  ASSERT_TRUE(done) << done.error();
  ASSERT_GE(seen.size(), 5u);
  // Equal neighbours are allowed: progress may repeat a value but must not go back.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_LE(seen.back(), 1.0);

  // Cancels from inside the progress callback, so the export is already under way and has to look
  // at the flag again while it works.
  ExportWatch cancelling{[&](double f) {
                           if (f > 0.2) cancelled = true;
                         },
                         &cancelled};
  for (const char* format : {"gif", "mp4", "webm"}) {
    // Cleared for each format; a flag left set would stop the next export before it began and show
    // nothing about a cancel midway.
    cancelled = false;
    auto stopped = export_recording({source(), out("c.out"), 0.2, 2.8, format}, dir_.path(), &cancelling);
    ASSERT_FALSE(stopped) << format;
    EXPECT_EQ(stopped.error(), kExportCancelledText) << format;
    EXPECT_FALSE(fs::exists(out("c.out"))) << format;
  }
  expect_no_leftovers();
}

TEST_F(ExportTest, Mp4OfALongRangeInterleavesByTimeAndPutsItsIndexFirst) {
  // Longer than the muxer's own ten seconds of interleaving.
  testing::make_recording(source(), RecordingShape{64, 48, 5, 150, true});
  ASSERT_TRUE(run("long.mp4", 1, 29, "mp4"));
  const std::string bytes = file_text(out("long.mp4"));
  ASSERT_NE(bytes.find("moov"), std::string::npos);
  EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
  // In the order of the file, sound never runs more than a second ahead of the pictures or behind them.
  std::istringstream packets(run_reader("ffprobe -v error -show_entries packet=codec_type,pts_time,pos -of csv=p=0 " +
                                        quoted(out("long.mp4"))));
  // The byte position comes first in the tuple, so a plain sort puts the packets in file order,
  // whatever order ffprobe lists them in.
  std::vector<std::tuple<long, std::string, double>> in_file;
  for (std::string line; std::getline(packets, line);) {
    std::istringstream fields(line);
    std::string type, pts, pos;
    std::getline(fields, type, ',');
    std::getline(fields, pts, ',');
    std::getline(fields, pos, ',');
    if (!pts.empty() && !pos.empty()) in_file.emplace_back(std::stol(pos), type, std::stod(pts));
  }
  std::sort(in_file.begin(), in_file.end());
  // 28 seconds at 5 frames a second are about 140 pictures before any sound is counted, so fewer
  // than 100 packets means the listing was not read properly and the check below would prove
  // little.
  ASSERT_GT(in_file.size(), 100u);
  // -1 marks a track not seen yet; the distance is measured once both have appeared. With sound at
  // 2.0 s and picture at 1.8 s it is 0.2.
  double audio = -1, video = -1, widest = 0;
  for (const auto& [pos, type, pts] : in_file) {
    (type == "audio" ? audio : video) = pts;
    if (audio >= 0 && video >= 0) widest = std::max(widest, std::abs(audio - video));
  }
  EXPECT_LE(widest, 1.0);
}

TEST(ExportCopy, AFullDiskSaysSoAndACancelStopsTheCopy) {
  tovenix::testing::TempDir dir;
  const fs::path source = dir.path() / "r.mp4";
  // 9 MiB, large enough for the copy to report progress several times before it ends.
  std::ofstream(source, std::ios::binary) << std::string(9u << 20, 'x');
  // On Linux every write to /dev/full fails as if the disk had no space left. The null watch means
  // no progress and no cancel.
  auto full = copy_file_ticked(source, "/dev/full", ExportTicker(nullptr));
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), kDiskFullText);

  std::vector<double> seen;
  std::atomic<bool> cancelled{false};
  ExportWatch watch{[&](double f) {
                      seen.push_back(f);
                      if (f > 0.3) cancelled = true;
                    },
                    &cancelled};
  auto stopped = copy_file_ticked(source, dir.path() / "copy.mp4", ExportTicker(&watch));
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), kExportCancelledText);
  // More than one report shows that the copy goes in pieces and looks at the flag between them.
  EXPECT_GE(seen.size(), 2u);

  struct Case {
    std::string error, shown;
  };
  // A full disk and a used-up quota both become the one disk message, whichever step reported
  // them. Other errors pass through word for word.
  const Case cases[] = {
      {"The MP4 writer rejected a packet: No space left on device (-28)", std::string(kDiskFullText)},
      {"The file could not be written: Disk quota exceeded", std::string(kDiskFullText)},
      {"The MP4 writer rejected a packet: Invalid argument (-22)",
       "The MP4 writer rejected a packet: Invalid argument (-22)"},
  };
  for (const Case& c : cases) EXPECT_EQ(export_write_error(c.error), c.shown) << c.error;
}

TEST_F(ExportTest, AWorkingCopyThatCannotBeMadeKeepsTheRecordingAndSaysWhy) {
  // The working copies' folder is taken by a file: the copy fails though the recording is intact.
  tovenix::testing::TempDir temp;
  std::ofstream(temp.path() / "tovenix-record") << "in the way";
  // Only the root for working copies is the blocked folder; the source and destination stay in the
  // fixture's own.
  auto result = export_recording({source(), out("x.mp4"), 0.5, 1.5, "mp4"}, temp.path());
  ASSERT_FALSE(result);
  EXPECT_NE(result.error(), kRecordingGoneText);
  // Only the opening words are fixed, since the reason after them comes from the system.
  EXPECT_NE(result.error().find("The recording could not be copied: "), std::string::npos) << result.error();
  EXPECT_TRUE(fs::is_regular_file(source()));
}

}  // namespace
}  // namespace tovenix::record
