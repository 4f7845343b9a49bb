// Peak memory of a long capture: stitches a 1920-wide synthetic page of `--rows` rows (30000 by
// default) in steps of 400 rows, takes the finished picture once (as copy or save does), and prints
// the process's peak resident memory above its starting point as a multiple of the picture's size.
// The page is computed frame by frame, so only the stitcher's own buffers count.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "longcap/luma_samples.h"
#include "longcap/stitcher.h"
#include "synthetic_document.h"

namespace {

long current_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tovenix::longcap;
  std::uint32_t rows = 30000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rows") == 0) rows = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
  testing::DocumentShape shape;
  shape.width = 1920;
  shape.viewport = 1080;
  shape.header = 60;
  shape.footer = 40;
  shape.scroll_bar = 14;
  shape.content_rows = rows - shape.header - shape.footer;
  const testing::SyntheticDocument doc(shape);

  const long base = current_rss_kib();
  StitchState st = make_stitch_state(orient_frame(doc.frame(0), false), false, {}, 0);
  std::uint32_t pos = 0, steps = 0, wrong = 0;
  while (pos < doc.max_scroll()) {
    const std::uint32_t next = std::min(pos + 400, doc.max_scroll());
    const StitchStep step = stitch_step(st, doc.frame(next), true);
    if (step.outcome.kind != OutcomeKind::Appended || step.outcome.shift != static_cast<std::int64_t>(next - pos)) ++wrong;
    pos = next;
    ++steps;
  }
  const tovenix::RgbaImage picture = stitched_picture(st);
  const double picture_mib = static_cast<double>(picture.pixels.size()) / (1 << 20);
  const double peak_mib = static_cast<double>(peak_rss_kib() - base) / 1024;
  std::printf("picture %ux%u (%.1f MiB), %u steps, %u wrong offsets\n", picture.width, picture.height, picture_mib, steps,
              wrong);
  std::printf("peak memory above start %.1f MiB = %.2f x the picture\n", peak_mib, peak_mib / picture_mib);
  return picture.height == rows && wrong == 0 ? 0 : 1;
}
