#pragma once
// An in-memory screen for recording tests: the test shows pictures of the whole monitor, each one a
// new frame waiting in the stream, and scripts failures. Streams read the newest waiting picture.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen_stream.h"

namespace tovenix::platform::fake {

class FakeScreenStreams final : public ScreenStreams {
 public:
  // Everything the test drives and observes; shared with the streams, which may run on another thread.
  struct Screen {
    std::mutex mutex;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // the monitor as it is now
    std::uint64_t waiting = 0;          // frames made since the last read or drain
    bool fresh_read_due = true;         // the next read shows the screen even with no frame waiting
    std::optional<std::string> start_error;
    std::optional<std::string> read_error;  // every read fails with it while set
    std::uint64_t starts = 0, reads = 0, pictures = 0, drains = 0, releases = 0;
    std::uint64_t open_streams = 0;
    std::vector<std::uint64_t> left_out;  // the windows the last stream started was told to leave out
  };

  FakeScreenStreams() : screen_(std::make_shared<Screen>()) {}

  // Shows a new picture of the whole monitor (RGBA): one more frame waits in every open stream.
  void show(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixels);
  // Shows a monitor filled with one colour.
  void show_colour(std::uint32_t width, std::uint32_t height, std::uint32_t rgba);
  Screen& screen() { return *screen_; }

  Result<std::unique_ptr<ScreenStream>> start_screen_stream(const MonitorRecord& monitor,
                                                            std::vector<std::uint64_t> left_out) override;

 private:
  std::shared_ptr<Screen> screen_;
};

}  // namespace tovenix::platform::fake
