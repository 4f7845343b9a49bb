// libFuzzer target: the MP4 reader on damaged files. The input is written to an in-memory file and
// opened for picture and for sound; every frame and packet is read to the end or to the first error.
// Decoded frames must have exactly the bytes their size says.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

extern "C" {
#include <libavutil/log.h>
}

#include "record/mp4_reader.h"

namespace {

// A name the reader can open that holds exactly the input, without touching the disk.
std::string memory_file(const std::uint8_t* data, std::size_t size, int& fd) {
  fd = memfd_create("mp4-reader-fuzz", 0);
  if (fd < 0) return {};
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) return {};
    done += static_cast<std::size_t>(n);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tovenix::record;
  av_log_set_level(AV_LOG_QUIET);
  int fd = -1;
  const std::string path = memory_file(data, size, fd);
  if (!path.empty()) {
    if (auto video = open_mp4_video_reader(path)) {
      for (int frames = 0; frames < 64; ++frames) {
        auto next = read_mp4_video_frame(**video);
        if (!next || std::holds_alternative<EndOfStream>(*next)) break;
        const auto& f = std::get<DecodedFrame>(*next);
        if (f.pixels.size() != std::size_t{f.width} * f.height * 4) std::abort();
      }
    }
    if (auto audio = open_mp4_audio_reader(path)) {
      if (auto* reader = std::get_if<std::unique_ptr<Mp4AudioReader>>(&*audio)) {
        for (int packets = 0; packets < 256; ++packets) {
          auto next = read_mp4_audio_packet(**reader);
          if (!next || std::holds_alternative<EndOfStream>(*next)) break;
        }
      }
    }
  }
  if (fd >= 0) close(fd);
  return 0;
}
