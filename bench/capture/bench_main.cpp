// The grab benchmarks read a real screen, so they join the run only when there is an X display.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "grab_bench.h"

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY")) {
    tovenix::capture::bench::register_grab_benchmarks();
  } else {
    std::fprintf(stderr,
                 "capture_bench: DISPLAY is not set, so the screen grab benchmarks are left out; run them with "
                 "scripts/desktop --size 3840x2160x24 -- capture_bench\n");
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
