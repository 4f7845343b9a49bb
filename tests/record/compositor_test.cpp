// The compositor's fold on a fixed frame grid, and the recorder threads on the in-memory screen with the
// real MP4 writer: frame times and scenes, the merged last event, refusals, the log's lock kept out of
// rendering and writing, the queue's bound, pause and retake, stop, cancel and late changes.

#include "record/compositor.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "platform/fake/fake_screen_stream.h"
#include "record/compositor_state.h"
#include "record/frame_grab_thread.h"
#include "record/live_annotation.h"
#include "record/mp4_packets.h"
#include "record/mp4_reader.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace tovenix::record {
namespace {

using namespace std::chrono_literals;
using marks::PointI;

constexpr std::uint32_t kW = 40, kH = 30;

// Page milliseconds read as recording milliseconds; frames at 10 per second.
std::shared_ptr<Locked<AnnotationLog>> make_log() {
  const std::vector<ProbeInput> probes{{0, 0, 0}};
  auto log = make_event_log(probes, 0, {}, frame_slots_for(10));
  EXPECT_TRUE(log);
  return std::make_shared<Locked<AnnotationLog>>(std::move(*log));
}

MediaTime ms(double n) { return MediaTime::from_ms_double(n); }
MediaTime sec(double n) { return MediaTime::from_seconds_double(n); }

QueuedFrame white_frame(double time_ms, std::uint64_t epoch = 0) {
  return QueuedFrame{{{kW, kH, std::vector<std::uint8_t>(std::size_t{kW} * kH * 4, 255)}, ms(time_ms)}, epoch};
}

marks::ShapeMark red_box() {
  marks::ShapeMark box;
  box.x = 10, box.y = 10, box.width = 10, box.height = 10;
  box.color = {255, 0, 0, 255};
  box.fill = marks::FillStyle::solid;
  return box;
}

marks::PenMark pen() { return marks::PenMark{{{2, 2}}, 3, {0, 0, 255, 255}, false, marks::FillStyle::none, {}}; }

Status push(Locked<AnnotationLog>& log, double ms, std::int32_t target, EventBody body) {
  auto outcome = push_timeline_event(*log.lock(), ms, target, std::move(body));
  if (!outcome) return fail(std::string(format_event_rejection(outcome.error())));
  return {};
}

std::string pixel(const TimedFrame& f, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &f.picture.pixels[(std::size_t{y} * f.picture.width + x) * 4];
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

struct Written {
  std::vector<TimedFrame> frames;
  ComposedFrameSink sink() {
    return [this](const TimedFrame& f, MediaTime time) {
      frames.push_back(f);
      frames.back().time = time;
      return Status{};
    };
  }
};

TEST(Fold, FramesLieOnTheGridAndShowTheMarksUpToTheirOwnTimeOnTheNewestFrame) {
  auto log = make_log();
  ASSERT_TRUE(push(*log, 200, 1, AddMark{red_box(), {}}));  // exactly on frame 2
  CompositorState state = new_compositor_state(kW, kH, 10);
  Written out;

  // Nothing is composed before the first captured frame, and the grid does not move.
  auto none = fold_scenes(state, *log, sec(0.35), out.sink());
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, 0u);
  EXPECT_EQ(state.next_frame_time, MediaTime{});
  EXPECT_EQ(log->lock()->watermark, MediaTime{});

  ASSERT_TRUE(hold_captured_frame(state, white_frame(5)));
  auto folded = fold_scenes(state, *log, sec(0.35), out.sink());
  ASSERT_TRUE(folded) << folded.error();
  ASSERT_EQ(*folded, 4u);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(out.frames[k].time, ms(k * 100.0));
  EXPECT_EQ(pixel(out.frames[1], 15, 15), "255,255,255");
  EXPECT_EQ(pixel(out.frames[2], 15, 15), "255,0,0");
  EXPECT_EQ(pixel(out.frames[3], 15, 15), "255,0,0");
  // The watermark stands at the last composed frame: later changes may not land in it.
  EXPECT_EQ(log->lock()->watermark, sec(0.3));
  EXPECT_EQ(state.duplicated_frames, 3u);
  // A due time that falls a nanosecond short still composes the frame.
  auto edge = fold_scenes(state, *log, sec(0.4) - MediaTime::from_ns(1), out.sink());
  ASSERT_TRUE(edge);
  EXPECT_EQ(*edge, 1u);
}

// A retake restarts the log while a compositor round still folds the old take up to the old clock: that
// fold must not raise the new take's watermark, or every mark of the new take would come too late.
TEST(Fold, ARetakeWithinARoundLeavesTheNewTakesWatermarkAlone) {
  auto log = make_log();
  CompositorState state = new_compositor_state(kW, kH, 10);
  Written out;
  ASSERT_TRUE(hold_captured_frame(state, white_frame(0)));
  ASSERT_TRUE(fold_scenes(state, *log, sec(10.0), out.sink()));
  const std::vector<ProbeInput> probes{{0, 0, 0}};
  ASSERT_TRUE(start_event_log_over(*log->lock(), probes, 0));
  auto rest = fold_scenes(state, *log, sec(10.2), out.sink());  // the same round, its time read before
  ASSERT_TRUE(rest) << rest.error();
  EXPECT_EQ(*rest, 0u);
  EXPECT_EQ(log->lock()->watermark, MediaTime{});
  EXPECT_TRUE(push(*log, 500, 1, AddMark{red_box(), {}}));
}

TEST(Fold, AStrokeThatGrowsWithinOneFrameIsTakenBackAndDrawnWhole) {
  auto log = make_log();
  ASSERT_TRUE(push(*log, 50, 1, AddMark{pen(), {}}));
  ASSERT_TRUE(push(*log, 100, 1, GrowMark{{{10, 2}}}));  // on frame 1
  CompositorState state = new_compositor_state(kW, kH, 10);
  ASSERT_TRUE(hold_captured_frame(state, white_frame(0)));
  Written out;
  ASSERT_TRUE(fold_scenes(state, *log, sec(0.1), out.sink()));
  // Merged into the grow frame 1 already showed: one event in the log, with a new sequence number.
  ASSERT_TRUE(push(*log, 150, 1, GrowMark{{{30, 2}}}));
  ASSERT_EQ(log->lock()->events.size(), 2u);
  ASSERT_TRUE(fold_scenes(state, *log, sec(0.2), out.sink()));
  ASSERT_EQ(out.frames.size(), 3u);
  EXPECT_EQ(pixel(out.frames[1], 28, 2), "255,255,255");
  EXPECT_EQ(pixel(out.frames[2], 28, 2), "0,0,255");
}

TEST(Fold, ScenesThatCannotBeDrawnEndTheFoldWithTheirReason) {
  marks::TextMark torn;
  torn.width = 4, torn.height = 4;
  torn.pixels.assign(10, 0);
  marks::StepMark step;
  step.note_width = 2, step.note_height = 2;
  marks::EraseMark erase;
  erase.original = true;
  erase.rect = marks::EraseRect{0, 0, 4, 4};
  struct Case {
    marks::Mark mark;
    std::string text;
  } cases[] = {
      {torn, "The text raster for object 7 is missing."},
      {step, "The step note raster for object 7 is missing."},
      {erase, "Erasing the original frame is not available while recording (object 7)."},
  };
  for (const Case& c : cases) {
    auto log = make_log();
    ASSERT_TRUE(push(*log, 0, 7, AddMark{c.mark, {}}));
    CompositorState state = new_compositor_state(kW, kH, 10);
    ASSERT_TRUE(hold_captured_frame(state, white_frame(0)));
    Written out;
    auto folded = fold_scenes(state, *log, sec(0.0), out.sink());
    ASSERT_FALSE(folded);
    EXPECT_EQ(folded.error(), c.text);
    EXPECT_TRUE(out.frames.empty());
  }
}

TEST(Fold, TheLogIsFreeWhileFramesAreDrawnAndWritten) {
  auto log = make_log();
  ASSERT_TRUE(push(*log, 0, 1, AddMark{red_box(), {}}));
  CompositorState state = new_compositor_state(kW, kH, 10);
  ASSERT_TRUE(hold_captured_frame(state, white_frame(0)));
  std::size_t writes = 0, locked_elsewhere = 0;
  auto sink = [&](const TimedFrame&, MediaTime) {
    ++writes;
    // Another thread (the page's commands) must get the log while a frame is being written.
    auto done = std::make_shared<std::promise<void>>();
    auto got = done->get_future();
    std::thread([log, done] {
      log->lock();
      done->set_value();
    }).detach();
    if (got.wait_for(5s) == std::future_status::ready) ++locked_elsewhere;
    return Status{};
  };
  ASSERT_TRUE(fold_scenes(state, *log, sec(0.2), sink));
  EXPECT_EQ(writes, 3u);
  EXPECT_EQ(locked_elsewhere, writes);
}

TEST(Fold, HeldFramesMustFitTheirPixels) {
  CompositorState state = new_compositor_state(kW, kH, 10);
  QueuedFrame short_frame = white_frame(0);
  short_frame.frame.picture.pixels.pop_back();
  QueuedFrame huge{{{0xFFFFFFFFu, 0xFFFFFFFFu, {1, 2, 3, 4}}, {}}, 0};
  for (QueuedFrame& bad : {std::ref(short_frame), std::ref(huge)}) {
    auto held = hold_captured_frame(state, std::move(bad));
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error(), "The captured frame could not be composed.");
  }
  EXPECT_FALSE(state.held);
}

TEST(Fold, LateEventsAreCountedUpToATimeWithTolerance) {
  std::vector<AnnotationEvent> events;
  for (MediaTime t : {sec(0.1), sec(0.2), sec(0.3), sec(0.3) + MediaTime::from_ns(2)})
    events.push_back(AnnotationEvent{UndoGroup{}, 0, 0, t, 0});
  EXPECT_EQ(count_late_events(events, 0, sec(0.3)), 3u);
  EXPECT_EQ(count_late_events(events, 1, sec(0.3) - MediaTime::from_ns(1)), 2u);
  EXPECT_EQ(count_late_events(events, 4, sec(1.0)), 0u);
}

// ---- the threads ----

class RecorderThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("compositor-test-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / "take.mp4").string();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  ComposeJob job() {
    ComposeJob j;
    j.setup = Mp4WriterSetup{path_, std::nullopt, kW, kH, 10};
    j.state = state_;
    j.finish = finish_;
    j.start_slot = std::make_shared<StartSlot>();
    j.log = log_;
    return j;
  }

  // The thread as the session starts it; `joined()` waits for it and gives its outcome.
  void start_compositor(ComposeJob j) {
    auto slot = j.start_slot;
    thread_ = start_compose_thread(std::move(j), outcome_);
    EXPECT_EQ(wait_start_signal(*slot), std::nullopt);
  }
  Result<WriterSummary> joined() {
    thread_.join();
    EXPECT_TRUE(outcome_->has_value());
    return outcome_->value_or(fail("no outcome"));
  }

  void queue(QueuedFrame frame) {
    state_->lock()->frame_queue.push_back(std::move(frame));
    state_->wake();
  }

  // Paused from the start: the clock reads 0 however slowly the test runs, and the stop time decides.
  void hold_clock_at_zero() { hold_clock_at(0ms); }
  // Paused at `reading`: the recording clock stands there from now on.
  void hold_clock_at(std::chrono::milliseconds reading) {
    auto s = state_->lock();
    const RecorderInstant now = RecorderClock::now();
    s->started_at = now - reading;
    s->paused_at = now;
  }
  // Waits until the compositor has written `count` frames (or five seconds have passed).
  void wait_for_composed(std::uint64_t count) {
    for (auto give_up = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < give_up;) {
      if (state_->lock()->composed_frames >= count) return;
      std::this_thread::sleep_for(1ms);
    }
  }

  void finish(std::optional<double> stop_ms) {
    state_->lock()->stop_time = stop_ms ? std::optional(ms(*stop_ms)) : std::nullopt;
    finish_->store(true);
    state_->wake();
  }

  std::filesystem::path folder_;
  std::string path_;
  std::shared_ptr<RecorderState> state_ = std::make_shared<RecorderState>(RecorderClock::now());
  std::shared_ptr<std::atomic<bool>> finish_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<Locked<AnnotationLog>> log_ = make_log();
  Thread thread_;
  std::shared_ptr<std::optional<Result<WriterSummary>>> outcome_ = std::make_shared<std::optional<Result<WriterSummary>>>();
};

TEST_F(RecorderThreads, AStopDrainsTheQueueAndFinishesTheFileAtTheStopTime) {
  // Composition runs behind the clock: at 150 ms behind it, frames 0 and 100 are due.
  hold_clock_at(std::chrono::duration_cast<std::chrono::milliseconds>(kComposeLag.duration()) + 150ms);
  start_compositor(job());
  queue(white_frame(0));
  queue(white_frame(120));
  // Both taken, and frames 0 and 100 composed from them, before the stop comes.
  for (auto give_up = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < give_up;) {
    auto s = state_->lock();
    if (s->frame_queue.empty() && s->composed_frames == 2) break;
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(state_->lock()->composed_frames, 2u);
  finish(950);  // frames 0, 100 ... 900 ms, the file padded to 1 s
  auto summary = joined();
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->frames, 10u);
  EXPECT_NEAR(summary->duration.ms(), 1000, 1);
  EXPECT_TRUE(std::filesystem::exists(path_));
  EXPECT_EQ(state_->lock()->composed_frames, 10u);
  EXPECT_EQ(state_->lock()->duplicated_frames, 8u);
}

TEST_F(RecorderThreads, ACompositorThatFellBehindComposesEachFrameFromTheCaptureOfItsOwnTime) {
  // The clock stands where frames up to 250 ms are due, past three waiting captures.
  hold_clock_at(std::chrono::duration_cast<std::chrono::milliseconds>(kComposeLag.duration()) + 250ms);
  queue(white_frame(0));
  queue(white_frame(100));
  queue(white_frame(200));
  start_compositor(job());
  wait_for_composed(3);
  EXPECT_EQ(state_->lock()->composed_frames, 3u);
  EXPECT_EQ(state_->lock()->duplicated_frames, 0u);  // not frame 0's capture shown three times
  finish(300);
  ASSERT_TRUE(joined());
}

// On a loaded machine a change reaches the log long after the user made it. Frames are composed behind
// the live clock, so a change half a second old (twice the allowance for a change that arrives just too
// late for its frame) still lands in its own frame instead of being refused.
TEST_F(RecorderThreads, AChangeThatArrivesHalfASecondLateLandsInItsOwnFrame) {
  hold_clock_at(800ms);
  for (int ms = 0; ms <= 700; ms += 100) queue(white_frame(ms));
  start_compositor(job());
  wait_for_composed(1);
  std::this_thread::sleep_for(50ms);  // a few more rounds: nothing past the lag is composed
  EXPECT_EQ(state_->lock()->composed_frames, 1u);

  LiveChange box;
  box.body = AddMark{red_box(), {}};
  auto added = append_live_change(*log_->lock(), 300, std::move(box));
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(log_->lock()->events.back().time, sec(0.3));  // at its own time, not moved later

  finish(800);
  auto summary = joined();
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(state_->lock()->failure, std::nullopt);
  auto reader = open_mp4_video_reader(path_);
  ASSERT_TRUE(reader) << reader.error();
  std::vector<std::string> centres;
  for (;;) {
    auto read = read_mp4_video_frame(**reader);
    ASSERT_TRUE(read) << read.error();
    const auto* decoded = std::get_if<DecodedFrame>(&*read);
    if (!decoded) break;
    const RgbaImage& frame = decoded->frame.picture;
    const std::uint8_t* p = &frame.pixels[(std::size_t{15} * frame.width + 15) * 4];
    centres.push_back(p[0] > 200 && p[1] < 80 ? "red" : p[1] > 200 ? "white" : "other");
  }
  const std::vector<std::string> expected{"white", "white", "white", "red", "red", "red", "red", "red", "red"};
  EXPECT_EQ(centres, expected);
}

TEST_F(RecorderThreads, TheMixedSoundGoesIntoTheFileUpToTheStopTime) {
  PcmQueue sound(128);
  std::atomic<std::uint64_t> epoch{0};
  // 0.9 s of a quiet tone from the system sound, in 10 ms packets (48 kHz, two channels, 16 bits).
  for (int n = 0; n < 90; ++n) {
    PcmPacket packet{std::vector<std::uint8_t>(480 * 4), ms(n * 10.0), 0};
    for (std::size_t i = 0; i < packet.bytes.size(); i += 2) packet.bytes[i] = static_cast<std::uint8_t>(i % 64);
    ASSERT_TRUE(sound.try_push(std::move(packet)));
  }
  ComposeJob j = job();
  j.setup.audio = AudioFormat{};
  j.system_sound = AudioInput{&sound, &epoch};
  hold_clock_at_zero();
  start_compositor(std::move(j));
  queue(white_frame(0));
  finish(950);
  auto summary = joined();
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_GT(summary->audio_chunks, 0u);
  EXPECT_NEAR(summary->audio.ms(), 950, 1);  // to the stop time, silence after the tone
  EXPECT_LT(summary->silence.ms(), 100);  // the tone went in whole
}

TEST_F(RecorderThreads, AFinishWithoutAStopTimeCancelsAndDeletesTheFile) {
  start_compositor(job());
  queue(white_frame(0));
  finish(std::nullopt);
  auto ended = joined();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error(), "Recording was cancelled.");
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_EQ(state_->lock()->failure, std::nullopt);
}

TEST_F(RecorderThreads, ChangesThePageSentButTheLogNeverGotFailTheRecording) {
  {
    auto log = log_->lock();
    log->sent_count = 5;
    log->accepted_count = 3;
  }
  start_compositor(job());
  auto ended = joined();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error(), "The annotation events did not arrive in time (3 of 5).");
  EXPECT_EQ(state_->lock()->failure, ended.error());
}

TEST_F(RecorderThreads, AWriterThatCannotOpenReportsThroughTheStartSlot) {
  ComposeJob j = job();
  j.setup.path = (folder_ / "missing" / "take.mp4").string();
  auto slot = j.start_slot;
  auto ended = run_compose_thread(std::move(j));
  ASSERT_FALSE(ended);
  EXPECT_EQ(wait_start_signal(*slot, 0ms), ended.error());
}

TEST_F(RecorderThreads, ARetakeStartsTheFileAgainAndDropsFramesOfTheOldTake) {
  hold_clock_at_zero();
  start_compositor(job());
  queue(white_frame(0));
  for (auto give_up = std::chrono::steady_clock::now() + 5s;
       state_->lock()->composed_frames == 0 && std::chrono::steady_clock::now() < give_up;) {
    std::this_thread::sleep_for(1ms);
  }
  {
    auto s = state_->lock();
    ++s->retake_epoch;
    s->frame_queue.push_back(white_frame(50, 0));  // grabbed before the retake
  }
  queue(white_frame(0, 1));
  finish(250);
  auto summary = joined();
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->frames, 3u);
  EXPECT_TRUE(std::filesystem::exists(path_));
}

// What the frame grid of 10 frames a second needs: frames that do not compress to nothing.
QueuedFrame noise_frame(double time_ms, std::uint32_t seed) {
  QueuedFrame frame = white_frame(time_ms);
  for (std::uint8_t& byte : frame.frame.picture.pixels) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(seed >> 16);
  }
  return frame;
}

// The top-level boxes of an MP4 file by type, in order; "torn" for a box that runs past the file's end.
std::vector<std::string> top_level_boxes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const auto length = static_cast<std::uint64_t>(std::filesystem::file_size(file));
  std::vector<std::string> boxes;
  for (std::uint64_t at = 0; at + 8 <= length;) {
    unsigned char head[16] = {};
    in.seekg(static_cast<std::streamoff>(at));
    in.read(reinterpret_cast<char*>(head), 16);
    std::uint64_t size = (std::uint64_t{head[0]} << 24) | (head[1] << 16) | (head[2] << 8) | head[3];
    if (size == 1) {
      size = 0;
      for (int i = 8; i < 16; ++i) size = (size << 8) | head[i];
    }
    if (size < 8 || at + size > length) {
      boxes.push_back("torn");
      break;
    }
    boxes.emplace_back(reinterpret_cast<const char*>(head + 4), 4);
    at += size;
  }
  return boxes;
}

// A disk that fills up part-way keeps the fragments written before it and says so. The file size limit
// of a child process stands in for the full disk (the write fails the same way).
TEST_F(RecorderThreads, ADiskThatFillsUpKeepsWhatWasRecordedAndSaysSo) {
  // The child is forked before it starts any thread, so it shares the parent's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  auto fill_the_disk = [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{200'000, 200'000};
    setrlimit(RLIMIT_FSIZE, &limit);
    hold_clock_at_zero();
    ComposeJob j = job();
    j.setup.fragmented = true;
    start_compositor(std::move(j));
    for (int k = 0; k < 100; ++k) {
      queue(noise_frame(k * 100.0, static_cast<std::uint32_t>(k)));
      for (auto give_up = std::chrono::steady_clock::now() + 5s;
           !state_->lock()->frame_queue.empty() && std::chrono::steady_clock::now() < give_up;) {
        std::this_thread::sleep_for(1ms);
      }
    }
    finish(10'000);
    auto summary = joined();
    const std::optional<std::string> failure = state_->lock()->failure;
    // The notice says how much the file holds, as a reader finds it in the file.
    const Result<MediaTime> held = read_mp4_video_end(path_);
    char says[80] = {};
    if (held) std::snprintf(says, sizeof says, "The disk is full. The recording was kept up to %.1f s.", held->seconds());
    const bool kept = summary && summary->cut_short && summary->duration.ms() < 10'000 && held &&
                      summary->duration == *held && std::filesystem::exists(path_) && failure && *failure == says;
    std::fprintf(stderr, "%s (the file holds %s s)\n", failure.value_or(summary ? "no failure" : summary.error()).c_str(),
                 held ? std::to_string(held->seconds()).c_str() : held.error().c_str());
    std::_Exit(kept ? 0 : 1);
  };
  EXPECT_EXIT(fill_the_disk(), ::testing::ExitedWithCode(0), "The disk is full");
  // The file ends with the last whole fragment: no box of a fragment that only partly reached the disk.
  const std::vector<std::string> boxes = top_level_boxes(path_);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "mdat") << testing::PrintToString(boxes);
  // What the child kept plays: its first fragments are whole.
  AVFormatContext* format = nullptr;
  ASSERT_GE(avformat_open_input(&format, path_.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
  AVPacket* packet = av_packet_alloc();
  int packets = 0;
  while (av_read_frame(format, packet) >= 0) {
    ++packets;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  EXPECT_GE(packets, 10);
  EXPECT_LT(packets, 100);
}

TEST_F(RecorderThreads, TheGrabberQueuesAtMostSixFramesAndCountsTheOnesItDropsUnread) {
  platform::fake::FakeScreenStreams screen;
  screen.show_colour(64, 48, 0x102030FF);
  auto slot = std::make_shared<StartSlot>();
  std::thread grabber(run_frame_grab_thread,
                      GrabJob{state_, slot, &screen, platform::MonitorRecord{1, 0, 0, 64, 48, 96}, {4, 4, kW, kH}, 1ms});
  EXPECT_EQ(wait_start_signal(*slot), std::nullopt);
  for (auto give_up = std::chrono::steady_clock::now() + 5s;
       state_->lock()->dropped_frames < 2 && std::chrono::steady_clock::now() < give_up;) {
    screen.show_colour(64, 48, 0x102030FF);
    std::this_thread::sleep_for(1ms);
  }
  state_->request_grab_stop();
  grabber.join();
  auto s = state_->lock();
  EXPECT_GE(s->dropped_frames, 2u);
  EXPECT_EQ(s->frames, kFrameQueueCapacity);
  // A frame with no room in the queue is not read at all: the read would only take the compositor's time.
  EXPECT_EQ(screen.screen().pictures, kFrameQueueCapacity);
  ASSERT_EQ(s->frame_queue.size(), kFrameQueueCapacity);
  for (std::size_t i = 1; i < s->frame_queue.size(); ++i) {
    EXPECT_GT(s->frame_queue[i].frame.time, s->frame_queue[i - 1].frame.time);
  }
  EXPECT_EQ(s->frame_queue[0].frame.picture.width, kW);
  EXPECT_EQ(s->frame_queue[0].frame.picture.pixels[0], 0x10);
  EXPECT_EQ(screen.screen().releases, 1u);
}

TEST_F(RecorderThreads, WhilePausedNothingIsGrabbedAndAfterwardsTheStreamIsDrainedFirst) {
  platform::fake::FakeScreenStreams screen;
  screen.show_colour(64, 48, 0x000000FF);
  state_->lock()->paused_at = RecorderClock::now();
  auto slot = std::make_shared<StartSlot>();
  std::thread grabber(run_frame_grab_thread,
                      GrabJob{state_, slot, &screen, platform::MonitorRecord{1, 0, 0, 64, 48, 96}, {0, 0, kW, kH}, 1ms});
  EXPECT_EQ(wait_start_signal(*slot), std::nullopt);
  std::this_thread::sleep_for(20ms);  // rounds while paused; none may read
  EXPECT_EQ(screen.screen().reads, 0u);
  state_->lock()->paused_at.reset();
  state_->wake();
  for (auto give_up = std::chrono::steady_clock::now() + 5s;
       state_->lock()->frames == 0 && std::chrono::steady_clock::now() < give_up;) {
    std::this_thread::sleep_for(1ms);
  }
  state_->request_grab_stop();
  grabber.join();
  EXPECT_EQ(state_->lock()->frames, 1u);
  EXPECT_GE(screen.screen().drains, 1u);
}

TEST_F(RecorderThreads, AStreamThatCannotStartReportsThroughTheStartSlotAndTheState) {
  platform::fake::FakeScreenStreams screen;
  screen.screen().start_error = "The screen could not be read.";
  auto slot = std::make_shared<StartSlot>();
  run_frame_grab_thread(GrabJob{state_, slot, &screen, platform::MonitorRecord{}, {0, 0, 2, 2}, 1ms});
  EXPECT_EQ(wait_start_signal(*slot, 0ms), "The screen could not be read.");
  EXPECT_EQ(state_->lock()->failure, "The screen could not be read.");
}

// A screen service that fails in a way nobody planned for: an exception out of the thread's body.
struct ThrowingScreen : platform::ScreenStreams {
  Result<std::unique_ptr<platform::ScreenStream>> start_screen_stream(const platform::MonitorRecord&,
                                                                      std::vector<std::uint64_t>) override {
    throw std::runtime_error("the screen service broke");
  }
};

// An exception that escapes a recorder thread ends that thread with a failure the start and the stop
// report, and the program goes on.
TEST_F(RecorderThreads, AnExceptionInAThreadEndsItWithAFailureAndNotTheProgram) {
  ThrowingScreen screen;
  auto grab_slot = std::make_shared<StartSlot>();
  Thread grabber =
      start_frame_grab_thread(GrabJob{state_, grab_slot, &screen, platform::MonitorRecord{}, {0, 0, kW, kH}, 5ms});
  EXPECT_EQ(wait_start_signal(*grab_slot), "Screen capture stopped unexpectedly.");
  grabber.join();
  EXPECT_EQ(state_->lock()->failure, "Screen capture stopped unexpectedly.");

  auto compose_slot = std::make_shared<StartSlot>();
  Thread compositor = start_recorder_thread([] { throw std::runtime_error("the writer broke"); }, state_,
                                            compose_slot, "The MP4 writer stopped unexpectedly.");
  compositor.join();
  EXPECT_EQ(wait_start_signal(*compose_slot, 0ms), "The MP4 writer stopped unexpectedly.");
}

TEST_F(RecorderThreads, GrabberAndCompositorTogetherRecordTheScreenAndFoldTheLog) {
  platform::fake::FakeScreenStreams screen;
  screen.show_colour(64, 48, 0xFFFFFFFF);
  ASSERT_TRUE(push(*log_, 0, 1, AddMark{red_box(), {}}));
  start_compositor(job());
  auto grab_slot = std::make_shared<StartSlot>();
  Thread grabber = start_frame_grab_thread(
      GrabJob{state_, grab_slot, &screen, platform::MonitorRecord{1, 0, 0, 64, 48, 96}, {0, 0, kW, kH}, 5ms});
  ASSERT_EQ(wait_start_signal(*grab_slot), std::nullopt);
  for (auto give_up = std::chrono::steady_clock::now() + 5s;
       state_->lock()->composed_frames < 3 && std::chrono::steady_clock::now() < give_up;) {
    std::this_thread::sleep_for(5ms);
  }
  // The stop's order: the grabber ends first, then the stop time is taken and the compositor finishes.
  state_->request_grab_stop();
  grabber.join();
  double stop_ms = 0;
  {
    auto s = state_->lock();
    stop_ms = recording_time(*s, RecorderClock::now()).ms();
  }
  finish(stop_ms);
  auto summary = joined();
  ASSERT_TRUE(summary) << summary.error();
  auto s = state_->lock();
  EXPECT_GE(s->frames, 1u);
  EXPECT_GE(summary->frames, 3u);
  EXPECT_EQ(summary->frames, s->composed_frames);
  EXPECT_NEAR(summary->duration.ms(), std::ceil(stop_ms / 100) * 100, 100.5);
  EXPECT_EQ(s->failure, std::nullopt);
  EXPECT_EQ(log_->lock()->watermark, from_ticks(static_cast<std::int64_t>(summary->frames - 1), frame_base(10)));
}

TEST(RecorderStateClock, StandsStillWhilePausedAndNeverGoesNegative) {
  const RecorderInstant t0 = RecorderClock::now();
  RecorderRecord r;
  r.started_at = t0;
  r.paused_total = 2s;
  EXPECT_EQ(recording_time(r, t0 + 5s), MediaTime::from_ms(3000));
  EXPECT_EQ(recording_time(r, t0 + 1s), MediaTime{});
  EXPECT_EQ(recording_time(r, t0 - 1s), MediaTime{});
  r.paused_at = t0 + 4s;
  EXPECT_EQ(recording_time(r, t0 + 9s), MediaTime::from_ms(2000));
  EXPECT_EQ(grab_interval_for(0), 1000ms);
  EXPECT_EQ(grab_interval_for(30), 33ms);
  EXPECT_EQ(grab_interval_for(1000), 4ms);
}

TEST(GrabSchedule, OneCaptureInEachFrameSlotHoweverLongTheReadOrLateTheWakeUp) {
  const RecorderInstant t0 = RecorderClock::now();
  const TimeBase period = frame_base(30);
  auto time_after = [&](RecorderInstant at) { return MediaTime::from_duration(at - t0); };
  // Each read takes `read` ms and each wake-up comes `late` ms after it was due; the frame's time is
  // taken after the read. Every slot [k, k + 1) x period of 300 gets exactly one capture.
  for (const auto& [read, late] : {std::pair{0.0, 0.0}, {4.6, 0.0}, {4.6, 1.0}, {12.0, 3.0}}) {
    std::vector<int> per_slot(300, 0);
    MediaTime r;
    for (;;) {
      const MediaTime stamp = r + ms(read);
      const auto slot = to_ticks_floor(stamp, period);
      if (slot >= 300) break;
      ++per_slot[static_cast<std::size_t>(slot)];
      const RecorderInstant stamped_at = t0 + stamp.duration();
      r = time_after(next_grab_due(stamp, stamp, stamped_at, period)) + ms(late);
    }
    for (int k = 1; k < 300; ++k) EXPECT_EQ(per_slot[static_cast<std::size_t>(k)], 1) << read << " " << late << " slot " << k;
  }
}

TEST(GrabSchedule, AGrabWokenLateServesTheSlotItWasDueInAndNoOther) {
  const RecorderInstant t0 = RecorderClock::now();
  const TimeBase period = frame_base(30);
  auto time_after = [&](RecorderInstant at) { return MediaTime::from_duration(at - t0); };
  // Every wake-up comes `late` ms after it was due (a loaded machine), the read takes 4.6 ms, and the
  // frame is stamped through grab_stamp: each slot [k, k + 1) x period of 300 still gets one capture.
  for (const double late : {0.0, 14.0, 20.0, 28.0}) {
    std::vector<int> per_slot(300, 0);
    MediaTime due, r;
    for (;;) {
      const MediaTime stamp = grab_stamp(r + ms(4.6), due, period);
      EXPECT_LE(stamp, r + ms(4.6));
      const auto slot = to_ticks_floor(stamp, period);
      if (slot >= 300) break;
      ++per_slot[static_cast<std::size_t>(slot)];
      const MediaTime read_done = r + ms(4.6);
      const RecorderInstant done_at = t0 + read_done.duration();
      due = time_after(next_grab_due(stamp, read_done, done_at, period));
      EXPECT_GE(due, read_done);
      r = due + ms(late);
    }
    for (int k = 1; k < 300; ++k) EXPECT_EQ(per_slot[static_cast<std::size_t>(k)], 1) << "late " << late << " slot " << k;
  }
  // The stamp is the read time unless that lies past the slot's end.
  EXPECT_EQ(grab_stamp(ms(25), ms(16.7), period), ms(25));
  EXPECT_EQ(grab_stamp(ms(40), ms(16.7), period), from_ticks(1, period) - ms(0.01));
  EXPECT_EQ(grab_stamp(ms(40), ms(50), period), ms(40));
  // Without a rate the slots are the grab interval.
  EXPECT_EQ(grab_period(0, 40ms), (TimeBase{40, 1000}));
  EXPECT_EQ(grab_period(25, 40ms), frame_base(25));
}

TEST(RecorderStateSignals, TheFirstFailureAndTheFirstStartReportWin) {
  RecorderState state(RecorderClock::now());
  const std::uint32_t before = state.wake_count();
  set_recorder_failure(state, "first");
  set_recorder_failure(state, "second");
  EXPECT_EQ(state.lock()->failure, "first");
  EXPECT_EQ(state.wake_count(), before + 2);
  StartSlot slot;
  EXPECT_EQ(wait_start_signal(slot, 1ms), "Screen capture did not start.");
  slot.publish_start_result(StartReady{});
  slot.publish_start_result(std::string("late"));
  EXPECT_EQ(wait_start_signal(slot, 0ms), std::nullopt);
}

}  // namespace
}  // namespace tovenix::record
